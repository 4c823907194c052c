// Node's atob: the WHATWG forgiving-base64 decoder the browser's own atob is, in native code. The
// test page's atob (happy-dom's) is written in script and is some forty times slower on large text.
export { atob } from "node:buffer";

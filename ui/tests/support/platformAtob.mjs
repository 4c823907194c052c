// Node's atob and btoa: the WHATWG forgiving-base64 codec the browser's own is, in native code. The
// test page's (happy-dom's) is written in script and is some forty times slower on large text.
export { atob, btoa } from "node:buffer";

// A loopback stand-in for an outside service: answers by path from a table the test may change,
// and keeps a log of the requests it received. An answer with `stall: "before-head"` never answers;
// with `stall: "after-head"` it sends its head and the first half of its body, then nothing more
// (both until the fake closes).
import { createServer } from "node:http";

export async function startFake(routes = {}) {
  const table = { ...routes };
  const requests = [];
  const server = createServer((req, res) => {
    const chunks = [];
    req.on("data", (c) => chunks.push(c));
    req.on("end", async () => {
      const url = new URL(req.url, "http://fake");
      const request = { method: req.method, path: url.pathname, query: url.searchParams, headers: req.headers, body: Buffer.concat(chunks) };
      requests.push(request);
      const handler = table[url.pathname];
      if (!handler) {
        res.writeHead(404, { "content-type": "text/plain" });
        res.end(`no route for ${url.pathname}`);
        return;
      }
      try {
        const answer = typeof handler === "function" ? await handler(request) : handler;
        if (answer.stall === "before-head") return;
        const body = answer.body ?? "";
        const type = answer.type ?? (typeof body === "string" ? "application/json" : "application/octet-stream");
        res.writeHead(answer.status ?? 200, { "content-type": type, ...(answer.headers ?? {}) });
        if (answer.stall === "after-head") {
          const bytes = Buffer.from(body);
          res.write(bytes.subarray(0, Math.floor(bytes.length / 2)));
          return;
        }
        res.end(body);
      } catch (e) {
        res.writeHead(500, { "content-type": "text/plain" });
        res.end(String(e));
      }
    });
  });
  await new Promise((r) => server.listen(0, "127.0.0.1", r));
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    requests,
    route(path, handler) {
      table[path] = handler;
    },
    close: () =>
      new Promise((r) => {
        server.close(r);
        server.closeAllConnections();
      }),
  };
}

// The page's HTTP client: requests to the platform service (and loopback servers) go through the
// back end, which checks each address against the main window's scope before it connects. The
// answer is a standard `Response` whose body streams from the back end piece by piece.
//
// Failures reject with an `Error` whose text is the back end's ("error sending request for url
// (…): connection refused …", "… operation timed out …"); an aborted request rejects with an
// "AbortError" and frees its connection.
import { invoke } from "./index";

type HeaderPairs = [string, string][];

function headerPairs(headers: HeadersInit | undefined): HeaderPairs {
  if (!headers) return [];
  const pairs: HeaderPairs = [];
  new Headers(headers).forEach((value, name) => pairs.push([name, value]));
  return pairs;
}

export function bytesToBase64(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary);
}

export function base64ToBytes(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

async function bodyBase64(body: BodyInit | null | undefined): Promise<string | null> {
  if (body === null || body === undefined) return null;
  if (typeof body === "string") return bytesToBase64(new TextEncoder().encode(body));
  if (body instanceof Uint8Array) return bytesToBase64(body);
  if (body instanceof ArrayBuffer) return bytesToBase64(new Uint8Array(body));
  // Blobs, form data, search parameters: let the platform serialise them.
  return bytesToBase64(new Uint8Array(await new Response(body).arrayBuffer()));
}

function asError(e: unknown): Error {
  return e instanceof Error ? e : new Error(typeof e === "string" ? e : String(e));
}

function abortError(): DOMException {
  return new DOMException("The request was aborted", "AbortError");
}

// Statuses whose answer has no body by definition.
const NULL_BODY = new Set([101, 103, 204, 205, 304]);

async function clientConfig(url: string, init: RequestInit, sendOnClose: string | null) {
  return {
    method: (init.method ?? "GET").toUpperCase(),
    url,
    headers: headerPairs(init.headers),
    data: await bodyBase64(init.body),
    connectTimeout: null,
    keepalive: init.keepalive === true ? true : null,
    sendOnClose,
  };
}

/**
 * `fetch` through the back end. With `keepalive` the back end starts the request as soon as it has
 * it and finishes it even when the page goes away meanwhile (closing or reloading).
 */
export async function shellFetch(url: string, init: RequestInit = {}): Promise<Response> {
  const signal = init.signal ?? null;
  if (signal?.aborted) throw abortError();
  const rid = await invoke("plugin:http|fetch", { clientConfig: await clientConfig(url, init, null) }).catch((e) => {
    throw asError(e);
  });
  let finished = false;
  const onAbort = () => {
    if (!finished) invoke("plugin:http|fetch_cancel", { rid }).catch(() => undefined);
  };
  signal?.addEventListener("abort", onAbort, { once: true });
  let head;
  try {
    head = await invoke("plugin:http|fetch_send", { rid });
  } catch (e) {
    finished = true;
    signal?.removeEventListener("abort", onAbort);
    throw signal?.aborted ? abortError() : asError(e);
  }
  const headers = new Headers();
  for (const [name, value] of head.headers) {
    try {
      headers.append(name, value);
    } catch {
      // A header the page's Headers refuses is left out.
    }
  }
  const end = () => {
    finished = true;
    signal?.removeEventListener("abort", onAbort);
  };
  let body: ReadableStream<Uint8Array> | null = null;
  if (NULL_BODY.has(head.status) || init.method?.toUpperCase() === "HEAD") {
    invoke("plugin:http|fetch_cancel_body", { rid }).catch(() => undefined);
    end();
  } else {
    body = new ReadableStream<Uint8Array>({
      async pull(controller) {
        try {
          const piece = await invoke("plugin:http|fetch_read_body", { rid });
          const bytes = base64ToBytes(piece.data);
          if (bytes.length) controller.enqueue(bytes);
          if (piece.done) {
            end();
            controller.close();
          }
        } catch (e) {
          end();
          controller.error(signal?.aborted ? abortError() : asError(e));
        }
      },
      cancel() {
        end();
        return invoke("plugin:http|fetch_cancel_body", { rid }).then(() => undefined, () => undefined);
      },
    });
  }
  // The Response constructor takes 200 to 599 only.
  const status = head.status >= 200 && head.status <= 599 ? head.status : 599;
  return new Response(body, { status, statusText: head.statusText, headers });
}

const fakeBridge = () => typeof window !== "undefined" && Boolean(window.__TARNWICK_FAKE_BRIDGE__);

// The requests held for the close, by slot: the id the back end gave, once it has answered.
const held = new Map<string, Promise<number | null>>();

/**
 * Hands the back end a request to send when the launcher closes, for a page that may not get to send
 * it then (the window closes and the page with it). One request per slot: a new one replaces the
 * slot's earlier one. Should the page send the same request (method, address and body) itself, the
 * held one is dropped, so the service never gets it twice. Without the launcher's back end (a page
 * test's fake bridge) nothing is held.
 */
export function holdForClose(slot: string, url: string, init: RequestInit = {}): void {
  if (fakeBridge()) return;
  const rid = clientConfig(url, init, slot)
    .then((config) => invoke("plugin:http|fetch", { clientConfig: config }))
    .catch(() => null);
  held.set(slot, rid);
}

/** Takes back the request held in a slot. */
export function releaseHeldForClose(slot: string): void {
  const rid = held.get(slot);
  if (!rid) return;
  held.delete(slot);
  void rid.then((id) => {
    if (id !== null) invoke("plugin:http|fetch_cancel", { rid: id }).catch(() => undefined);
  });
}

/**
 * The page's fetch for outside services: the back end's client inside the launcher, the browser's
 * own fetch when a page test has put a fake bridge in place.
 */
export function pageFetch(url: string, init: RequestInit = {}): Promise<Response> {
  if (fakeBridge()) return fetch(url, init);
  return shellFetch(url, init);
}

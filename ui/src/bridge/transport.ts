// The two ways a page reaches the back end: the real WebSocket, or a fake that page tests install as
// `window.__TARNWICK_FAKE_BRIDGE__` before any page script runs.
export type Unlisten = () => void;
export type EventHandler = (payload: unknown, event: string) => void;

export interface Transport {
  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** A fake may finish registering later and answer the removal as a promise. */
  listen(event: string, handler: EventHandler): Unlisten | Promise<Unlisten>;
}

declare global {
  interface Window {
    __TARNWICK_FAKE_BRIDGE__?: Transport;
    __TARNWICK_KEY__?: string;
    __TARNWICK_LABEL__?: string;
  }
}

type Pending = { resolve: (v: unknown) => void; reject: (e: unknown) => void };

// The invoke key: injected by the desktop shell before page scripts, or given in the address as
// "#key=..." when the page is opened in a browser.
export function findKey(win: Window = window): string {
  if (typeof win.__TARNWICK_KEY__ === "string" && win.__TARNWICK_KEY__) return win.__TARNWICK_KEY__;
  const m = /(?:^#|&)key=([0-9a-f]+)/.exec(win.location.hash);
  return m ? m[1] : "";
}

export function windowLabel(win: Window = window): string {
  return typeof win.__TARNWICK_LABEL__ === "string" && win.__TARNWICK_LABEL__ ? win.__TARNWICK_LABEL__ : "main";
}

export class SocketTransport implements Transport {
  private socket: WebSocket | null = null;
  private opening: Promise<WebSocket> | null = null;
  private nextId = 1;
  private pending = new Map<number, Pending>();
  private listeners = new Map<string, Set<EventHandler>>();

  constructor(private readonly url: string) {}

  invoke(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    const id = this.nextId++;
    return new Promise((resolve, reject) => {
      this.pending.set(id, { resolve, reject });
      this.connect().then(
        (ws) => ws.send(JSON.stringify({ id, cmd, args })),
        (err) => {
          this.pending.delete(id);
          reject(err);
        },
      );
    });
  }

  listen(event: string, handler: EventHandler): Unlisten {
    let set = this.listeners.get(event);
    if (!set) {
      set = new Set();
      this.listeners.set(event, set);
    }
    set.add(handler);
    // Events reach a window only while its socket is open.
    this.connect().catch((e) => console.error(`Events "${event}" wait for the back end:`, e));
    return () => {
      set!.delete(handler);
    };
  }

  private connect(): Promise<WebSocket> {
    if (this.socket && this.socket.readyState === WebSocket.OPEN) return Promise.resolve(this.socket);
    if (this.opening) return this.opening;
    this.opening = new Promise<WebSocket>((resolve, reject) => {
      const ws = new WebSocket(this.url);
      ws.onopen = () => {
        this.socket = ws;
        this.opening = null;
        resolve(ws);
      };
      ws.onerror = () => {
        this.opening = null;
        reject("the back end is not reachable");
      };
      ws.onclose = () => {
        if (this.socket === ws) this.socket = null;
        for (const p of this.pending.values()) p.reject("the connection to the back end was lost");
        this.pending.clear();
      };
      ws.onmessage = (msg) => this.onMessage(msg.data);
    });
    return this.opening;
  }

  private onMessage(data: unknown) {
    if (typeof data !== "string") return;
    let frame: { id?: number; ok?: unknown; err?: unknown; event?: string; payload?: unknown };
    try {
      frame = JSON.parse(data);
    } catch {
      return;
    }
    if (typeof frame.event === "string") {
      for (const h of [...(this.listeners.get(frame.event) ?? [])]) {
        try {
          h(frame.payload ?? null, frame.event);
        } catch (e) {
          console.error(e);
        }
      }
      return;
    }
    if (typeof frame.id !== "number") return;
    const p = this.pending.get(frame.id);
    if (!p) return;
    this.pending.delete(frame.id);
    if ("err" in frame) p.reject(frame.err);
    else p.resolve(frame.ok ?? null);
  }
}

export function socketUrl(win: Window = window): string {
  const proto = win.location.protocol === "https:" ? "wss:" : "ws:";
  const key = encodeURIComponent(findKey(win));
  const label = encodeURIComponent(windowLabel(win));
  return `${proto}//${win.location.host}/ipc?key=${key}&label=${label}`;
}

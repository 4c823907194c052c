// The whole shell rendered against the in-memory bridge of shell.tsx.
//
// The shell is imported with this module, while its test file loads: the first import of its module
// graph (hundreds of modules to transform and run) took 2-3 s on an idle machine and over 20 s on a
// loaded two-core one, and made inside a test it counted against that test's time limit.
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { vi } from "vitest";
import { setTransportForTests } from "../../src/bridge";
import { AppShell } from "../../src/shell/AppShell";
import { BASE, fakeBridge, flush, type Answer } from "./shell";

let root: Root | null = null;
export let host: HTMLElement;

export async function renderShell(table: Record<string, Answer>) {
  const bridge = fakeBridge({ ...BASE, ...table });
  setTransportForTests(bridge.transport);
  host = document.createElement("div");
  document.body.append(host);
  root = createRoot(host);
  await act(async () => root!.render(<AppShell />));
  await flush();
  return bridge;
}

/** After each test: the shell unmounted, storage and bridge back to their defaults. */
export function tearDownShell() {
  act(() => root?.unmount());
  root = null;
  document.body.innerHTML = "";
  localStorage.clear();
  setTransportForTests(null);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
}

import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { invoke, listen } from "./bridge";

// Page-level access to the bridge, for the browser console and page tests. It grants nothing the
// page's own scripts do not already have.
(window as unknown as { __tarnwick: unknown }).__tarnwick = { invoke, listen };

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);

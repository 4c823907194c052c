import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "./styles/launcher.css";
import "./styles/shell.css";
import { AppShell } from "./shell/AppShell";
import { GameConsoleWindow } from "./screens/SimpleTabs";

// Linux browser views pay dearly for backdrop blur; the style sheet lowers it there.
const agent = navigator.userAgent.toLowerCase();
if (agent.includes("linux") && !agent.includes("android")) {
  document.documentElement.classList.add("launcher-linux");
}

const consoleView = new URLSearchParams(window.location.search).get("view") === "game-console";

createRoot(document.getElementById("root")!).render(
  <StrictMode>{consoleView ? <GameConsoleWindow /> : <AppShell />}</StrictMode>,
);

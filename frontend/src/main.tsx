import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import App from "./App";
import { startLogForwarder } from "./frame/logForwarder";
import "./index.css";

void startLogForwarder();
const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

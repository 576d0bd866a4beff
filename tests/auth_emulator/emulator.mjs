// Starts and stops the account service's local emulator for the tests: only
// its authentication part, on loopback ports, with a private home folder and
// nothing that reaches the network (no update check, no message of the day,
// no usage report, no UI download).

import { spawn } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";

export const PROJECT_ID = "demo-vestrel";
// The demo project's web configuration, as a deployment would set it.
export const AUTH_CONFIG = { apiKey: "demo-key", authDomain: "127.0.0.1", projectId: PROJECT_ID };
export const ISSUER = "https://securetoken.google.com";

const HERE = fileURLToPath(new URL(".", import.meta.url));
const CLI = join(HERE, "node_modules", "firebase-tools", "lib", "bin", "firebase.js");
const START_LIMIT_MS = 30_000;
const STOP_LIMIT_MS = 5_000;

async function freePort() {
  const server = createServer();
  await new Promise((resolve, reject) => server.once("error", reject).listen(0, "127.0.0.1", resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

async function answers(url) {
  try {
    const response = await fetch(url, { signal: AbortSignal.timeout(1000) });
    return response.ok && (await response.json()).authEmulator?.ready === true;
  } catch {
    return false;
  }
}

async function request(url, init = {}) {
  const response = await fetch(url, { ...init, signal: AbortSignal.timeout(5000) });
  if (!response.ok) throw new Error(`${init.method ?? "GET"} ${url} answered ${response.status}: ${await response.text()}`);
  return response.json();
}

// Resolves once the emulator answers; `port` 0 takes free ports.
export async function startAuthEmulator({ port = 0 } = {}) {
  const home = mkdtempSync(join(tmpdir(), "auth-emulator-"));
  const config = JSON.parse(readFileSync(join(HERE, "firebase.json"), "utf8"));
  config.emulators.auth.port = port || (await freePort());
  config.emulators.hub.port = await freePort();
  config.emulators.logging.port = await freePort();
  writeFileSync(join(home, "firebase.json"), JSON.stringify(config));
  const url = `http://127.0.0.1:${config.emulators.auth.port}`;

  const child = spawn(
    process.execPath,
    [CLI, "emulators:start", "--only", "auth", "--project", PROJECT_ID, "--config", join(home, "firebase.json")],
    {
      cwd: home,
      // Its own process group, so that stopping ends everything it started.
      detached: true,
      stdio: ["ignore", "pipe", "pipe"],
      env: { PATH: process.env.PATH, HOME: home, XDG_CONFIG_HOME: join(home, "config"), CI: "true", NO_UPDATE_NOTIFIER: "1" },
    },
  );
  let output = "";
  child.stdout.on("data", (data) => (output += data));
  child.stderr.on("data", (data) => (output += data));
  const exited = new Promise((resolve) => child.once("exit", resolve));
  let running = true;
  exited.then(() => (running = false));
  const killGroup = (signal) => {
    try {
      process.kill(-child.pid, signal);
    } catch {
      // already gone
    }
  };
  // A test run that ends without stopping it leaves no emulator behind.
  const onExit = () => killGroup("SIGKILL");
  process.once("exit", onExit);

  const stop = async () => {
    process.off("exit", onExit);
    if (running) {
      killGroup("SIGINT");
      const timer = setTimeout(() => killGroup("SIGKILL"), STOP_LIMIT_MS);
      await exited;
      clearTimeout(timer);
    }
    rmSync(home, { recursive: true, force: true });
  };

  const began = Date.now();
  while (!(await answers(url))) {
    if (!running || Date.now() - began > START_LIMIT_MS) {
      await stop();
      throw new Error(`The auth emulator did not start within ${START_LIMIT_MS / 1000} s:\n${output}`);
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const admin = `${url}/emulator/v1/projects/${PROJECT_ID}`;
  return {
    url,
    projectId: PROJECT_ID,
    startedInMs: Date.now() - began,
    // Where the native side looks unsigned tokens up.
    lookupUrl: `${url}/identitytoolkit.googleapis.com/v1/accounts:lookup`,
    wipeAccounts: () => request(`${admin}/accounts`, { method: "DELETE" }),
    // The mails the emulator would have sent: {email, requestType, oobCode, oobLink}.
    oobCodes: async () => (await request(`${admin}/oobCodes`)).oobCodes,
    stop,
  };
}

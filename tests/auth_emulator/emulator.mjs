// Starts and stops the account service's local emulator for the tests: only
// its authentication part, on loopback ports, with a private home folder and
// nothing that reaches the network (no update check, no message of the day,
// no usage report, no UI download).

import { spawn } from "node:child_process";
import { randomInt } from "node:crypto";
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
// For every start together, retries included; a loaded machine takes tens of
// seconds to load the emulator.
const START_LIMIT_MS = 60_000;
const STOP_LIMIT_MS = 5_000;
// A start whose ports were taken meanwhile is tried again on others.
const START_ATTEMPTS = 3;
// Requests to a loaded emulator.
export const REQUEST_LIMIT_MS = 30_000;

// The kernel gives ports of its ephemeral range to every outgoing connection
// and every listener on port 0, so a port picked there may be someone else's
// by the time the emulator binds it, seconds later. Below that range a port
// is taken only by name.
function portsNobodyIsGiven() {
  let start = 32768;
  try {
    start = Number(readFileSync("/proc/sys/net/ipv4/ip_local_port_range", "utf8").trim().split(/\s+/)[0]) || start;
  } catch {
    // not Linux: the usual range
  }
  return { low: 10_000, high: Math.max(start, 20_000) };
}

function bindable(port) {
  const server = createServer();
  return new Promise((resolve) => {
    server.once("error", () => resolve(false));
    server.listen(port, "127.0.0.1", () => server.close(() => resolve(true)));
  });
}

async function freePort() {
  const { low, high } = portsNobodyIsGiven();
  for (let tries = 0; tries < 100; tries++) {
    const port = randomInt(low, high);
    if (await bindable(port)) return port;
  }
  throw new Error(`No free loopback port between ${low} and ${high}`);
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
  const response = await fetch(url, { ...init, signal: AbortSignal.timeout(REQUEST_LIMIT_MS) });
  if (!response.ok) throw new Error(`${init.method ?? "GET"} ${url} answered ${response.status}: ${await response.text()}`);
  return response.json();
}

// Resolves once the emulator answers; `port` 0 takes free ports.
export async function startAuthEmulator({ port = 0 } = {}) {
  const began = Date.now();
  const deadline = began + START_LIMIT_MS;
  for (let attempt = 1; ; attempt++) {
    const start = await startOnce(port, deadline);
    if (start.emulator) return { ...start.emulator, startedInMs: Date.now() - began };
    const again = start.ended && /port taken/i.test(start.output) && attempt < START_ATTEMPTS && Date.now() < deadline;
    if (!again) {
      const why = start.ended ? "it ended" : `not within ${START_LIMIT_MS / 1000} s`;
      throw new Error(`The auth emulator did not start (${why}, attempt ${attempt}):\n${start.output}`);
    }
  }
}

// One start on fresh ports: {emulator} once it answers, else {ended, output}
// when it exited or the deadline passed, with nothing of it left running.
async function startOnce(port, deadline) {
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

  while (!(await answers(url))) {
    if (!running || Date.now() > deadline) {
      const ended = !running;
      await stop();
      return { ended, output };
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const admin = `${url}/emulator/v1/projects/${PROJECT_ID}`;
  return {
    emulator: {
      url,
      projectId: PROJECT_ID,
      // Where the native side looks unsigned tokens up.
      lookupUrl: `${url}/identitytoolkit.googleapis.com/v1/accounts:lookup`,
      wipeAccounts: () => request(`${admin}/accounts`, { method: "DELETE" }),
      // The mails the emulator would have sent: {email, requestType, oobCode, oobLink}.
      oobCodes: async () => (await request(`${admin}/oobCodes`)).oobCodes,
      stop,
    },
  };
}

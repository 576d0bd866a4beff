// Runs the auth emulator and the token exchange's stand-in until stdin ends
// or a signal arrives, for the native tests and for a local run by hand:
//
//   node tests/auth_emulator/run.mjs [--port 9099] [--service-port 8123]
//
// The first line on stdout is JSON: the addresses and the VESTREL_*
// environment that points the program at them; stderr shows that environment
// as a shell line.

import { parseArgs } from "node:util";
import { AUTH_CONFIG, ISSUER, startAuthEmulator } from "./emulator.mjs";
import { startServiceStandIn } from "./serviceStandIn.mjs";

const { values } = parseArgs({ options: { port: { type: "string", default: "0" }, "service-port": { type: "string", default: "0" } } });
const emulator = await startAuthEmulator({ port: Number(values.port) });
const standIn = await startServiceStandIn({ emulator, port: Number(values["service-port"]) });
const environment = {
  VESTREL_AUTH_CONFIG: JSON.stringify(AUTH_CONFIG),
  VESTREL_AUTH_EMULATOR_URL: emulator.url,
  VESTREL_AUTH_ISSUER: ISSUER,
  VESTREL_AUTH_LOOKUP_URL: emulator.lookupUrl,
  VESTREL_CLOUD_URL: standIn.url,
};
process.stdout.write(
  JSON.stringify({ url: emulator.url, projectId: emulator.projectId, serviceUrl: standIn.url, startedInMs: emulator.startedInMs, environment }) + "\n",
);
const shellLine = Object.entries(environment).map(([name, value]) => `${name}='${value}'`);
process.stderr.write(`Auth emulator ready in ${emulator.startedInMs} ms. Run the program with:\n${shellLine.join(" ")} build/src/vestrel\n`);

let stopping = false;
async function stop() {
  if (stopping) return;
  stopping = true;
  await standIn.close();
  await emulator.stop();
  process.exit(0);
}
process.on("SIGTERM", stop);
process.on("SIGINT", stop);
process.stdin.on("end", stop).on("error", stop).resume();

// A loopback stand-in for the maker's token exchange, POST /api/auth/google
// {idToken} -> {success, token}. Started with an emulator it takes that
// emulator's unsigned tokens once their claims hold and the emulator's account
// lookup knows them; without one it takes no unsigned token. It checks no
// signatures, so it refuses signed tokens.

import { randomBytes } from "node:crypto";
import { createServer } from "node:http";
import { ISSUER, REQUEST_LIMIT_MS } from "./emulator.mjs";

const PATH = "/api/auth/google";
const BODY_LIMIT = 64 * 1024;

function part(text, name) {
  try {
    return JSON.parse(Buffer.from(text ?? "", "base64url").toString("utf8"));
  } catch {
    throw new Error(`The token's ${name} is not JSON`);
  }
}

// The claims' subject when the token holds, else throws the reason.
async function check(token, emulator) {
  const pieces = typeof token === "string" ? token.split(".") : [];
  if (pieces.length !== 3) throw new Error("The identity token is malformed");
  const header = part(pieces[0], "header");
  const claims = part(pieces[1], "payload");
  if (header.alg !== "none") throw new Error("Only unsigned emulator tokens are accepted here");
  if (!emulator) throw new Error("An unsigned token is accepted only in emulator mode");
  if (claims.aud !== emulator.projectId) throw new Error("The token is meant for another project");
  if (claims.iss !== `${ISSUER}/${emulator.projectId}`) throw new Error("The token comes from another issuer");
  if (typeof claims.sub !== "string" || claims.sub === "") throw new Error("The token names no subject");
  if (typeof claims.exp !== "number" || claims.exp <= Date.now() / 1000) throw new Error("The token has expired");
  const response = await fetch(`${emulator.lookupUrl}?key=stand-in`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ idToken: token }),
    signal: AbortSignal.timeout(REQUEST_LIMIT_MS),
  });
  const body = await response.json().catch(() => ({}));
  if (!response.ok || body.users?.[0]?.localId !== claims.sub) throw new Error("The account service does not know the token's account");
  return claims.sub;
}

function send(response, status, body) {
  response.writeHead(status, { "Content-Type": "application/json", "Access-Control-Allow-Origin": "*" }).end(JSON.stringify(body));
}

async function readBody(request) {
  let body = "";
  for await (const chunk of request) {
    body += chunk;
    if (body.length > BODY_LIMIT) throw new Error("The request is too large");
  }
  return JSON.parse(body);
}

// `emulator` is what startAuthEmulator resolved with, or null for real mode.
// `issued` lists the answers given: {subject, token}.
export async function startServiceStandIn({ emulator = null, port = 0 } = {}) {
  const issued = [];
  const server = createServer(async (request, response) => {
    if (new URL(request.url ?? "/", "http://stand-in").pathname !== PATH) return send(response, 404, { error: "Not found" });
    if (request.method === "OPTIONS") {
      response
        .writeHead(204, {
          "Access-Control-Allow-Origin": "*",
          "Access-Control-Allow-Methods": "POST",
          "Access-Control-Allow-Headers": "Content-Type",
        })
        .end();
      return;
    }
    if (request.method !== "POST") return send(response, 405, { error: "Method not allowed" });
    let idToken;
    try {
      idToken = (await readBody(request)).idToken;
    } catch {
      return send(response, 400, { error: "The request is not JSON" });
    }
    try {
      const subject = await check(idToken, emulator);
      const token = randomBytes(24).toString("base64url");
      issued.push({ subject, token });
      send(response, 200, { success: true, token });
    } catch (error) {
      send(response, 401, { error: error.message });
    }
  });
  await new Promise((resolve, reject) => server.once("error", reject).listen(port, "127.0.0.1", resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    issued,
    close: () =>
      new Promise((resolve) => {
        server.close(() => resolve());
        server.closeAllConnections();
      }),
  };
}

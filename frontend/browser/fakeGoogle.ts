import { createHash, randomBytes } from "node:crypto";
import { createServer, type IncomingMessage, type Server } from "node:http";
import type { AddressInfo } from "node:net";

// Unsigned tokens as the account service's emulator takes them.
export const unsignedToken = (claims: Record<string, unknown>, header: Record<string, unknown> = { alg: "none", typ: "JWT" }) =>
  [header, claims].map((part) => Buffer.from(JSON.stringify(part)).toString("base64url")).join(".") + ".";
export const nowSeconds = () => Math.floor(Date.now() / 1000);

export interface TokenRequest {
  fields: Record<string, string>;
  accepted: boolean;
}

// Google's side of the code flow: the authorize endpoint redirects to the
// redirect address with a code and the state; the token endpoint trades the
// code for an unsigned ID token (which the emulator accepts) once the PKCE
// verifier matches the challenge.
export async function fakeGoogle(clientId: string): Promise<{ origin: string; tokenRequests: TokenRequest[]; server: Server }> {
  const codes = new Map<string, { challenge: string; redirectUri: string }>();
  const tokenRequests: TokenRequest[] = [];
  const body = async (request: IncomingMessage) => {
    let text = "";
    for await (const chunk of request) text += chunk;
    return Object.fromEntries(new URLSearchParams(text));
  };
  const server = createServer(async (request, response) => {
    const url = new URL(request.url ?? "/", "http://google");
    if (url.pathname === "/authorize") {
      const query = url.searchParams;
      if (query.get("client_id") !== clientId || query.get("code_challenge_method") !== "S256" || !query.get("state")) {
        return void response.writeHead(400).end("bad authorization request");
      }
      const code = randomBytes(12).toString("base64url");
      codes.set(code, { challenge: query.get("code_challenge") ?? "", redirectUri: query.get("redirect_uri") ?? "" });
      const target = new URL(query.get("redirect_uri") ?? "");
      target.searchParams.set("code", code);
      target.searchParams.set("state", query.get("state") ?? "");
      return void response.writeHead(302, { Location: target.toString() }).end();
    }
    if (url.pathname === "/token" && request.method === "POST") {
      const fields = await body(request);
      const issued = codes.get(fields.code ?? "");
      const verifierHash = createHash("sha256").update(fields.code_verifier ?? "").digest("base64url");
      const accepted =
        fields.grant_type === "authorization_code" && fields.client_id === clientId && issued !== undefined &&
        issued.challenge === verifierHash && issued.redirectUri === fields.redirect_uri;
      tokenRequests.push({ fields, accepted });
      codes.delete(fields.code ?? "");
      const headers = { "Content-Type": "application/json", "Access-Control-Allow-Origin": "*" };
      if (!accepted) return void response.writeHead(400, headers).end(JSON.stringify({ error: "invalid_grant" }));
      const idToken = unsignedToken({
        iss: "https://accounts.google.com",
        aud: clientId,
        sub: "google-grace",
        email: "grace@example.com",
        email_verified: true,
        name: "Grace",
        iat: nowSeconds(),
        exp: nowSeconds() + 3600,
      });
      return void response.writeHead(200, headers).end(JSON.stringify({ id_token: idToken, access_token: "google-access", token_type: "Bearer", expires_in: 3599 }));
    }
    response.writeHead(404).end();
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  return { origin: `http://127.0.0.1:${(server.address() as AddressInfo).port}`, tokenRequests, server };
}

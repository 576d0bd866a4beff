import { invoke, listen } from "../native/bridge";
import type { DeploymentValues } from "../native/deployment";
import { SUCCESS_PAGE } from "./successPage";

// Sign-in with a Google account in the system browser: the code flow with
// PKCE and a random state. The shell's loopback listener takes the one
// redirect that carries the state and hands its address to the page, which
// exchanges the code for the ID and access tokens.

export interface GoogleTokens {
  idToken: string;
  accessToken: string;
}

function randomText(bytes = 32): string {
  const data = crypto.getRandomValues(new Uint8Array(bytes));
  return base64url(data);
}

function base64url(data: Uint8Array): string {
  return btoa(String.fromCharCode(...data)).replace(/\+/g, "-").replace(/\//g, "_").replace(/=+$/, "");
}

async function challengeOf(verifier: string): Promise<string> {
  const digest = await crypto.subtle.digest("SHA-256", new TextEncoder().encode(verifier));
  return base64url(new Uint8Array(digest));
}

export function authorizationAddress(values: DeploymentValues, redirectUri: string, state: string, challenge: string): string {
  const query = new URLSearchParams({
    response_type: "code",
    client_id: values.googleClientId ?? "",
    redirect_uri: redirectUri,
    scope: "openid email profile",
    prompt: "consent",
    state,
    code_challenge: challenge,
    code_challenge_method: "S256",
  });
  return `${values.googleAuthUrl}?${query.toString()}`;
}

// The code of a redirect address, when it carries the expected state.
export function codeOfRedirect(address: string, state: string): string {
  const query = new URL(address).searchParams;
  if (query.get("state") !== state) throw new Error("The sign-in answer does not belong to this sign-in");
  const code = query.get("code");
  if (!code) throw new Error(query.get("error") ?? "No authorization code found in redirect URL");
  return code;
}

export async function exchangeCode(
  values: DeploymentValues,
  code: string,
  verifier: string,
  redirectUri: string,
  fetchImpl: typeof fetch = fetch,
): Promise<GoogleTokens> {
  const response = await fetchImpl(values.googleTokenUrl ?? "", {
    method: "POST",
    headers: { "Content-Type": "application/x-www-form-urlencoded" },
    body: new URLSearchParams({
      grant_type: "authorization_code",
      code,
      code_verifier: verifier,
      client_id: values.googleClientId ?? "",
      redirect_uri: redirectUri,
    }).toString(),
  });
  const body = (await response.json().catch(() => ({}))) as Record<string, unknown>;
  if (!response.ok || typeof body.id_token !== "string" || typeof body.access_token !== "string") {
    throw new Error(typeof body.error === "string" ? body.error : `Token endpoint answered ${response.status}`);
  }
  return { idToken: body.id_token, accessToken: body.access_token };
}

// Runs the browser part of a Google sign-in and resolves with the tokens
// once the redirect arrived; `started` runs when the browser was opened.
export async function googleSignIn(values: DeploymentValues, started: () => void): Promise<GoogleTokens> {
  if (!values.googleClientId || !values.googleAuthUrl || !values.googleTokenUrl) {
    throw new Error("Google sign-in is not configured for this installation");
  }
  const state = randomText();
  const verifier = randomText();
  let settle!: { resolve: (address: string) => void; reject: (error: unknown) => void };
  const redirected = new Promise<string>((resolve, reject) => (settle = { resolve, reject }));
  // Subscribed before the listener starts, so an immediate redirect is not missed.
  const unlisten = await listen<string>("oauth://url", ({ payload }) => settle.resolve(payload));
  try {
    const port = await invoke<number>("plugin:oauth|start", { config: { response: SUCCESS_PAGE, state } });
    const redirectUri = `http://127.0.0.1:${port}/auth/callback`;
    await invoke("plugin:shell|open", { path: authorizationAddress(values, redirectUri, state, await challengeOf(verifier)) });
    started();
    const code = codeOfRedirect(await redirected, state);
    return await exchangeCode(values, code, verifier, redirectUri);
  } finally {
    unlisten();
  }
}

import { invoke } from "../native/bridge";
import { errorText } from "../native/errorText";

function claimsOf(token: string): Record<string, unknown> | null {
  const parts = token.split(".");
  if (parts.length !== 3) return null;
  try {
    const claims: unknown = JSON.parse(atob(parts[1].replace(/-/g, "+").replace(/_/g, "/")));
    return claims && typeof claims === "object" && !Array.isArray(claims) ? (claims as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

// The first reason the web user's identity token does not entitle its command
// to run here, or null. The claims are read first for plain answers; the
// signature is then checked by the native side's verifier, so a token made up
// by whoever can write a row is refused.
export async function tokenFailure(token: unknown, userId: string, issuerPrefix: string | null, now: number): Promise<string | null> {
  if (typeof token !== "string" || token === "") return "No auth token provided";
  const claims = claimsOf(token);
  if (!claims) return "Invalid JWT format";
  if (claims.sub !== userId) return `Token sub "${String(claims.sub)}" does not match expected "${userId}"`;
  if (claims.exp !== undefined && Number(claims.exp) * 1000 < now) return "Token expired";
  if (claims.iss !== undefined && (issuerPrefix === null || !String(claims.iss).startsWith(issuerPrefix))) {
    return `Unexpected issuer: ${String(claims.iss)}`;
  }
  try {
    await invoke("verify_identity_token", { idToken: token, uid: userId });
    return null;
  } catch (error) {
    return errorText(error, "The token could not be verified");
  }
}

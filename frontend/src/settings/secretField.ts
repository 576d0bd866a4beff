// A stored secret reaches the page as a mask, and the mask sent back means
// "unchanged". A key field shows the mask until the user types into it; the
// first edit replaces the mask with what was typed.
export function editSecret(previous: string, next: string, mask: string): string {
  if (mask === "" || previous !== mask) return next;
  if (next.length < mask.length && mask.includes(next)) return "";
  if (next.startsWith(mask)) return next.slice(mask.length);
  if (next.endsWith(mask)) return next.slice(0, next.length - mask.length);
  return next;
}

export const OAUTH_PREFIX = "sk-ant-oat01-";

export interface TokenBadge {
  text: string;
  tone: "green" | "orange" | "grey";
  // The length badge, for a token the user typed.
  length?: number;
}

// The badges beside the subscription token. A held mask says only that a
// token is stored: its shape and length are not the page's to know.
export function oauthBadge(token: string, mask: string): TokenBadge {
  if (token === "") return { text: "Not configured", tone: "grey" };
  if (mask !== "" && token === mask) return { text: "Token saved", tone: "grey" };
  if (token.startsWith(OAUTH_PREFIX)) return { text: "Token looks valid", tone: "green", length: token.length };
  return { text: `Expected prefix ${OAUTH_PREFIX}`, tone: "orange", length: token.length };
}

// Which cloud viewer addresses the page may embed: https addresses on a host
// that one of the deployment's viewer host patterns names ("https://*.example.net"
// or an exact origin); plain http only on loopback, for tests.

const PATTERN = /^(https?):\/\/(\*\.)?([^/:*]+)(?::(\d+))?\/?$/;
const LOOPBACK = new Set(["127.0.0.1", "localhost", "[::1]"]);
const DEFAULT_PORT: Record<string, string> = { "http:": "80", "https:": "443" };

function portOf(url: URL): string {
  return url.port || DEFAULT_PORT[url.protocol];
}

function matches(url: URL, pattern: string): boolean {
  const parts = PATTERN.exec(pattern.trim().toLowerCase());
  if (!parts) return false;
  const [, scheme, wildcard, host, port] = parts;
  if (url.protocol !== `${scheme}:`) return false;
  if (portOf(url) !== (port ?? DEFAULT_PORT[url.protocol])) return false;
  const name = url.hostname.toLowerCase();
  return wildcard ? name.endsWith(`.${host}`) : name === host;
}

export function isAllowedViewerAddress(address: string, patterns: readonly string[]): boolean {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return false;
  }
  if (url.username || url.password) return false;
  if (url.protocol !== "https:" && !(url.protocol === "http:" && LOOPBACK.has(url.hostname))) return false;
  return patterns.some((pattern) => matches(url, pattern));
}

// Trades the account service's identity token for a token of the maker's
// service: POST {idToken} to "/api/auth/google" of the service base.
export async function exchangeToken(
  serviceUrl: string | null,
  idToken: string,
  fetchImpl: typeof fetch = fetch,
): Promise<string> {
  if (!serviceUrl) throw new Error("No address of the Vestrel service is configured");
  const response = await fetchImpl(`${serviceUrl.replace(/\/+$/, "")}/api/auth/google`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ idToken }),
  });
  const body: unknown = await response.json().catch(() => null);
  const record = body && typeof body === "object" ? (body as Record<string, unknown>) : {};
  if (!response.ok) {
    throw new Error(typeof record.error === "string" && record.error ? record.error : "Failed to authenticate with proxy server");
  }
  if (record.success !== true || typeof record.token !== "string" || record.token === "") {
    throw new Error("Invalid response from proxy server");
  }
  return record.token;
}

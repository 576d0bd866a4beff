import { describe, expect, it } from "vitest";
import { CommunityClient, NOT_AUTHENTICATED } from "./communityClient";

interface Sent {
  url: string;
  method: string;
  headers: Record<string, string>;
  body: unknown;
}

function client(token: string | null, answer: { status: number; body: unknown } = { status: 200, body: { data: [] } }) {
  const sent: Sent[] = [];
  const c = new CommunityClient({
    baseUrl: "https://community.example.net",
    token: () => token,
    fetch: async (input, init) => {
      sent.push({ url: String(input), method: init?.method ?? "GET", headers: (init?.headers ?? {}) as Record<string, string>, body: init?.body ? JSON.parse(String(init.body)) : undefined });
      return new Response(JSON.stringify(answer.body), { status: answer.status, headers: { "Content-Type": "application/json" } });
    },
  });
  return { c, sent };
}

const base = "https://community.example.net/api/automations";

describe("community client", () => {
  it.each<[string, (c: CommunityClient) => Promise<unknown>, string, string]>([
    ["list for all categories sends none", (c) => c.listAutomations("all", "all", "popular", 20, 0), "GET", `${base}/list?filter=all&sort=popular&limit=20&offset=0`],
    ["list with a category", (c) => c.listAutomations("mine", "finance", "top-rated", 20, 40), "GET", `${base}/list?filter=mine&sort=top-rated&limit=20&offset=40&category=finance`],
    ["a foreign filter is sent as all", (c) => c.listAutomations("everyone'; drop", null, "recent", 20, 0), "GET", `${base}/list?filter=all&sort=recent&limit=20&offset=0`],
    ["get by share token, escaped", (c) => c.getAutomation("a b&c"), "GET", `${base}/get?token=a+b%26c`],
    ["delete", (c) => c.deleteAutomation(7), "DELETE", `${base}/manage?id=7`],
    ["update", (c) => c.updateAutomation(7, { category: "data" }), "PUT", `${base}/manage?id=7`],
    ["rate", (c) => c.rateAutomation({ automationId: 7, rating: 4 }), "POST", `${base}/rate`],
    ["own rating", (c) => c.getUserRating(7), "GET", `${base}/rate?automationId=7`],
  ])("%s", async (_name, run, method, url) => {
    const { c, sent } = client("tok");
    await run(c);
    expect(sent).toHaveLength(1);
    expect(sent[0]).toMatchObject({ method, url });
    expect(sent[0].headers.Authorization).toBe("Bearer tok");
    expect(sent[0].headers["Content-Type"]).toBe(sent[0].body === undefined ? undefined : "application/json");
  });

  it.each<[string, (c: CommunityClient) => Promise<unknown>]>([
    ["share", (c) => c.shareAutomation({ shareName: "a", automationName: "b", objective: "", nlDescription: "", generalizedScript: "{}", category: "general", visibility: "private" })],
    ["delete", (c) => c.deleteAutomation(1)],
    ["rate", (c) => c.rateAutomation({ automationId: 1, rating: 5 })],
    ["update", (c) => c.updateAutomation(1, {})],
  ])("%s fails with 'Not authenticated' before any request", async (_name, run) => {
    const { c, sent } = client(null);
    await expect(run(c)).rejects.toThrow(NOT_AUTHENTICATED);
    expect(sent).toEqual([]);
  });

  it("lists without a token and sends no header; own rating without a token is none", async () => {
    const { c, sent } = client(null);
    await c.listAutomations("public", null, "popular", 20, 0);
    expect(sent[0].headers.Authorization).toBeUndefined();
    expect(await c.getUserRating(3)).toBeNull();
    expect(sent).toHaveLength(1);
  });

  it.each<[string, { status: number; body: unknown }, string]>([
    ["the service's error", { status: 400, body: { error: "Name too long" } }, "Name too long"],
    ["the default text without one", { status: 500, body: null }, "Failed to share automation"],
    ["the moderation message", { status: 422, body: { error: "Content moderation failed", message: "contains a phone number" } }, "Content moderation failed: contains a phone number"],
  ])("a share failure reads %s", async (_name, answer, text) => {
    const { c } = client("tok", answer);
    await expect(c.shareAutomation({ shareName: "a", automationName: "b", objective: "", nlDescription: "", generalizedScript: "{}", category: "general", visibility: "public" })).rejects.toThrow(text);
  });

  it("answers with the data, none for an unrated task", async () => {
    expect(await client("tok", { status: 200, body: { data: { shareToken: "s1" } } }).c.shareAutomation({} as never)).toEqual({ shareToken: "s1" });
    expect(await client("tok", { status: 404, body: { error: "not found" } }).c.getUserRating(1)).toBeNull();
    await expect(client("tok", { status: 500, body: {} }).c.getUserRating(1)).rejects.toThrow("Failed to fetch rating");
  });

  it("without a configured address sends nothing", async () => {
    const c = new CommunityClient({ baseUrl: null, token: () => "tok", fetch: () => Promise.reject(new Error("sent")) });
    await expect(c.listAutomations("all", null, "popular", 20, 0)).rejects.toThrow("not configured");
  });
});

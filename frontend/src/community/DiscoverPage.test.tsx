import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import { render, settle, type Rendered } from "../testing/render";
import { ToastProvider } from "../ui/Toasts";
import type { SharedTask } from "./communityClient";
import { DiscoverPage } from "./DiscoverPage";

const task = (id: number, fields: Partial<SharedTask> = {}): SharedTask => ({
  id,
  shareName: "Ana",
  automationName: `Task ${id}`,
  objective: "Do it",
  generalizedScript: JSON.stringify({ steps: [{ description: `open app ${id}` }, { description: "type" }] }),
  visibility: "public",
  averageRating: "4.25",
  totalRatings: 8,
  totalUses: 3,
  ...fields,
});

describe("discover page", () => {
  let fake: FakeNative;
  let view: Rendered;
  let requests: { method: string; url: URL }[];
  let tasks: SharedTask[];
  beforeEach(() => {
    requests = [];
    tasks = Array.from({ length: 39 }, (_, i) => task(i + 1));
    fake = installFakeNative({ get_deployment_values: { value: { communityUrl: "https://community.example.net" } }, save_automation: { value: 12 } });
    vi.stubGlobal("fetch", async (input: string, init: RequestInit) => {
      const url = new URL(input);
      requests.push({ method: init.method ?? "GET", url });
      const offset = Number(url.searchParams.get("offset"));
      const data = url.pathname.endsWith("/list") ? tasks.slice(offset, offset + Number(url.searchParams.get("limit"))) : null;
      return new Response(JSON.stringify({ data }), { status: 200 });
    });
  });
  afterEach(async () => {
    await view.unmount();
    fake.uninstall();
    localStorage.clear();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  const mount = async () => {
    view = await render(<ToastProvider><DiscoverPage onBack={() => {}} /></ToastProvider>);
    for (let i = 0; i < 4; i++) await settle();
  };
  const cards = () => view.container.querySelectorAll(".task-card").length;
  const button = (text: string) => [...view.container.querySelectorAll("button")].find((b) => b.textContent === text || b.getAttribute("aria-label") === text);
  const click = async (text: string) => {
    await act(async () => button(text)?.click());
    for (let i = 0; i < 4; i++) await settle();
  };

  it("pages by 20 while a page is full and stops after a short one", async () => {
    await mount();
    expect(cards()).toBe(20);
    await click("Load More Tasks");
    expect(cards()).toBe(39);
    expect(button("Load More Tasks")).toBeUndefined();
    const lists = requests.filter((r) => r.url.pathname.endsWith("/list")).map((r) => r.url.searchParams.get("offset"));
    expect(new Set(lists)).toEqual(new Set(["0", "20"]));
    expect(view.container.textContent).toContain("4.3 (8)");
  });

  it("imports only after showing the steps, and rates nothing", async () => {
    await mount();
    await act(async () => view.container.querySelector<HTMLButtonElement>('[data-task="2"] [aria-label="Import this task"]')?.click());
    expect(view.container.querySelector(".import-steps")?.textContent).toBe("open app 2type");
    expect(fake.callsOf("save_automation")).toEqual([]);
    await click("Import Task");
    expect(fake.callsOf("save_automation")).toEqual([{ name: "Task 2", objective: "Do it", nlDescription: "", steps: [{ description: "open app 2" }, { description: "type" }] }]);
    expect(requests.filter((r) => r.method !== "GET")).toEqual([]);
    expect(view.container.textContent).toContain('"Task 2" has been added to your tasks');
  });

  it("a plan that cannot be read is not imported", async () => {
    tasks = [task(1, { generalizedScript: "{oops" })];
    await mount();
    await click("Import this task");
    expect(view.container.querySelector(".import-steps")).toBeNull();
    expect(view.container.textContent).toContain("Failed to import automation");
  });

  it.each<[string, string | null, boolean]>([
    ["signed in", "tok", true],
    ["signed out", null, false],
  ])("offers My Shared only %s", async (_name, token, offered) => {
    if (token) localStorage.setItem("authToken", token);
    await mount();
    await click("Owner");
    expect(button("My Shared") !== undefined).toBe(offered);
  });

  it("a category chip reloads from the first page with that category", async () => {
    await mount();
    await click("Finance");
    const last = requests.filter((r) => r.url.pathname.endsWith("/list")).at(-1)?.url;
    expect([last?.searchParams.get("category"), last?.searchParams.get("offset")]).toEqual(["finance", "0"]);
  });
});

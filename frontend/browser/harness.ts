import { execFileSync } from "node:child_process";
import { appendFileSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { createServer, type Server } from "node:http";
import type { AddressInfo } from "node:net";
import { tmpdir } from "node:os";
import { extname, join, normalize } from "node:path";
import { chromium, type Browser, type Page } from "playwright-core";
import { afterAll, beforeAll } from "vitest";
import { installFakeNative, type Answer, type RecordedCall } from "../src/native/fakeNative";

const TYPES: Record<string, string> = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
  ".svg": "image/svg+xml",
  ".png": "image/png",
};

function required(name: string): string {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set; the browser tests run from ctest`);
  return value;
}

// The policy the window sends when it runs with these deployment values.
export function policyWith(deployment: Record<string, string>): string {
  const file = join(mkdtempSync(join(tmpdir(), "policy-")), "policy.txt");
  execFileSync(required("PAGE_POLICY_TOOL"), [file], { env: { ...process.env, ...deployment } });
  return readFileSync(file, "utf8").trim();
}

// Serves the built page as the window does: every page under its policy.
export async function servePage(policy = readFileSync(required("PAGE_POLICY"), "utf8").trim()): Promise<{ url: string; close(): Promise<void> }> {
  const dist = required("FRONTEND_DIST");
  const server: Server = createServer((request, response) => {
    const path = new URL(request.url ?? "/", "http://page").pathname;
    const file = path === "/" || !extname(path) ? "/index.html" : normalize(path);
    try {
      const body = readFileSync(join(dist, file));
      const headers: Record<string, string> = { "Content-Type": TYPES[extname(file)] ?? "application/octet-stream" };
      if (file.endsWith(".html")) headers["Content-Security-Policy"] = policy;
      response.writeHead(200, headers).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  const { port } = server.address() as AddressInfo;
  return { url: `http://127.0.0.1:${port}/`, close: () => new Promise((resolve) => server.close(() => resolve())) };
}

// Starts the record of the calls the page made, for the decode check after;
// once per run of all browser test files (their global setup).
export function resetRecordedCalls(): void {
  const file = process.env.BROWSER_CALLS;
  if (file) writeFileSync(file, "");
}

export function launch(): Promise<Browser> {
  return chromium.launch({ executablePath: required("CHROMIUM"), args: ["--no-sandbox"] });
}

// Where the browser tests leave their screenshots.
export const SHOTS = join(process.env.BROWSER_CALLS ? join(process.env.BROWSER_CALLS, "..") : ".", "screenshots");

export interface Session {
  browser: Browser;
  url: string;
}

// One served page and one Chromium for a test file, ready from its first test.
export function browserSession(): Session {
  let server: Awaited<ReturnType<typeof servePage>> | undefined;
  const session = {} as Session;
  beforeAll(async () => {
    mkdirSync(SHOTS, { recursive: true });
    server = await servePage();
    session.url = server.url;
    session.browser = await launch();
  });
  afterAll(async () => {
    await session.browser?.close();
    await server?.close();
  });
  return session;
}

export interface PageRun {
  page: Page;
  // Console errors, uncaught errors and policy violations seen so far.
  problems: string[];
  calls(): Promise<RecordedCall[]>;
  callsOf(cmd: string): Promise<Record<string, unknown>[]>;
  emit(event: string, payload?: unknown): Promise<void>;
  answer(cmd: string, answer: Exclude<Answer, (args: Record<string, unknown>) => unknown>): Promise<void>;
  finish(): Promise<void>;
}

export interface PageOptions {
  viewport?: { width: number; height: number };
  // For a page that signs in to a real account service: it keeps the real
  // time (the service's tokens expire), has not been onboarded, and is ready
  // at the gate rather than on the main screen.
  atGate?: boolean;
  // What shows once the page is open past the gate (the main screen unless
  // a test signs in first).
  ready?: string;
  // The browser's own unless a test plays the window's.
  userAgent?: string;
}

// What the window's web view calls itself.
export const WINDOW_USER_AGENT = "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/16.0 Safari/605.1.15";

// Opens the page on a scripted native side, by default under a virtual clock
// and past the gate.
export async function openPage(
  { browser, url }: Session,
  script: Record<string, Exclude<Answer, (args: Record<string, unknown>) => unknown>>,
  { viewport = { width: 1200, height: 720 }, atGate = false, ready = ".main-screen", userAgent }: PageOptions = {},
): Promise<PageRun> {
  const context = await browser.newContext({ viewport, userAgent });
  const page = await context.newPage();
  const problems: string[] = [];
  page.on("console", (message) => message.type() === "error" && problems.push(message.text()));
  page.on("pageerror", (error) => problems.push(String(error)));
  const start = Date.parse("2026-06-01T09:00:00Z");
  if (!atGate) await page.clock.install({ time: start });
  await page.addInitScript(
    `window.__fake = (${installFakeNative.toString()})(${JSON.stringify(script)}, window);
     ${atGate ? "" : 'localStorage.setItem("onboardingCompleted", "true");'}
     document.addEventListener("securitypolicyviolation", (e) => console.error("policy violation: " + e.violatedDirective));`,
  );
  await page.goto(url);
  if (atGate) {
    await page.locator("[data-gate]").waitFor();
  } else {
    // From here on the page's time moves only when a test says so.
    await page.clock.pauseAt(start + 60_000);
    await page.clock.runFor(500);
    await page.locator(ready).waitFor();
  }
  const calls = () => page.evaluate(() => (window as unknown as { __fake: { calls: RecordedCall[] } }).__fake.calls);
  return {
    page,
    problems,
    calls,
    callsOf: async (cmd) => (await calls()).filter((c) => c.cmd === cmd).map((c) => c.args),
    emit: (event, payload = null) =>
      page.evaluate(([e, p]) => (window as unknown as { __fake: { emit(e: unknown, p: unknown): void } }).__fake.emit(e, p), [event, payload] as const),
    answer: (cmd, answer) =>
      page.evaluate(([c, a]) => (window as unknown as { __fake: { answer(c: unknown, a: unknown): void } }).__fake.answer(c, a), [cmd, answer] as const),
    finish: async () => {
      const recorded = await calls();
      const file = process.env.BROWSER_CALLS;
      if (file) appendFileSync(file, recorded.map((c) => JSON.stringify(c) + "\n").join(""));
      await context.close();
    },
  };
}

// Fixed parts of the screen that lie partly outside the window or on top of
// one another; the scrolling lists are left out, they may scroll.
export function layoutProblems(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    const parts = [".sidebar__top", ".sidebar__bottom", ".main-header", ".run-header", ".chat-input", ".start-screen__chips"];
    const boxes = parts
      .flatMap((selector) => [...document.querySelectorAll(selector)].map((el) => ({ selector, rect: el.getBoundingClientRect() })))
      .filter(({ rect }) => rect.width > 0 && rect.height > 0);
    const problems: string[] = [];
    for (const { selector, rect } of boxes) {
      if (rect.left < 0 || rect.top < 0 || rect.right > innerWidth + 0.5 || rect.bottom > innerHeight + 0.5) {
        problems.push(`${selector} leaves the window`);
      }
    }
    for (let i = 0; i < boxes.length; i++) {
      for (let j = i + 1; j < boxes.length; j++) {
        const a = boxes[i].rect;
        const b = boxes[j].rect;
        const overlap = a.left < b.right - 0.5 && b.left < a.right - 0.5 && a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
        if (overlap) problems.push(`${boxes[i].selector} overlaps ${boxes[j].selector}`);
      }
    }
    return problems;
  });
}

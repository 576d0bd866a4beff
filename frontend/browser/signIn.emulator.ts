import { join } from "node:path";
import { afterAll, afterEach, beforeAll, describe, expect, it } from "vitest";
import { AUTH_CONFIG, startAuthEmulator, type AuthEmulator } from "../../tests/auth_emulator/emulator.mjs";
import { startServiceStandIn, type ServiceStandIn } from "../../tests/auth_emulator/serviceStandIn.mjs";
import { START_ANSWERS } from "./builtAnswers";
import { fakeGoogle, nowSeconds, unsignedToken } from "./fakeGoogle";
import { launch, openPage, policyWith, servePage, SHOTS, type PageRun, type Session } from "./harness";

const CLIENT_ID = "vestrel-desktop-client";
const LISTENER_PORT = 47123;
const CALLBACK = `http://127.0.0.1:${LISTENER_PORT}/auth/callback`;

const claimsOf = (token: string) => JSON.parse(Buffer.from(token.split(".")[1], "base64url").toString("utf8")) as Record<string, unknown>;

let emulator: AuthEmulator;
let standIn: ServiceStandIn;
let google: Awaited<ReturnType<typeof fakeGoogle>>;
let page: Awaited<ReturnType<typeof servePage>>;
const session = {} as Session;

beforeAll(async () => {
  emulator = await startAuthEmulator();
  console.info(`auth emulator started in ${emulator.startedInMs} ms`);
  standIn = await startServiceStandIn({ emulator });
  google = await fakeGoogle(CLIENT_ID);
  page = await servePage(
    policyWith({
      VESTREL_AUTH_CONFIG: JSON.stringify(AUTH_CONFIG),
      VESTREL_AUTH_EMULATOR_URL: emulator.url,
      VESTREL_CLOUD_URL: standIn.url,
      VESTREL_GOOGLE_CLIENT_ID: CLIENT_ID,
      VESTREL_GOOGLE_AUTH_URL: `${google.origin}/authorize`,
      VESTREL_GOOGLE_TOKEN_URL: `${google.origin}/token`,
    }),
  );
  session.url = page.url;
  session.browser = await launch();
}, 120_000);
afterEach(async () => {
  await emulator.wipeAccounts();
});
afterAll(async () => {
  await session.browser?.close();
  await page?.close();
  google?.server.close();
  await standIn?.close();
  await emulator?.stop();
});

function signInPage(): Promise<PageRun> {
  return openPage(
    session,
    {
      ...START_ANSWERS,
      get_deployment_values: {
        value: {
          accountService: true,
          authConfig: AUTH_CONFIG,
          authEmulatorUrl: emulator.url,
          serviceUrl: standIn.url,
          googleClientId: CLIENT_ID,
          googleAuthUrl: `${google.origin}/authorize`,
          googleTokenUrl: `${google.origin}/token`,
        },
      },
      authenticate_user: { value: { userId: "1", email: null } },
      logout_user: { value: null },
      "plugin:oauth|start": { value: LISTENER_PORT },
      "plugin:shell|open": { value: null },
    },
    { atGate: true },
  );
}

async function signUpAtEmulator(email: string, password: string): Promise<string> {
  const response = await fetch(`${emulator.url}/identitytoolkit.googleapis.com/v1/accounts:signUp?key=k`, {
    method: "POST",
    headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ email, password, returnSecureToken: true }),
  });
  return ((await response.json()) as { idToken: string }).idToken;
}

async function signUpWithEmail(view: PageRun["page"], email: string, password: string): Promise<void> {
  await view.getByLabel("Email").fill(email);
  await view.getByRole("button", { name: "Continue", exact: true }).click();
  await view.getByLabel("Password (min 6 characters)").fill(password);
  await view.getByLabel("Confirm password").fill(password);
  await view.getByRole("button", { name: "Create Account" }).click();
}

// From the first view of the login screen; "Continue" always leads to sign-up.
async function openSignInView(view: PageRun["page"]): Promise<void> {
  await view.getByLabel("Email").fill("someone@example.com");
  await view.getByRole("button", { name: "Continue", exact: true }).click();
  await view.getByRole("button", { name: "Sign in here" }).click();
}

async function signInWithEmail(view: PageRun["page"], email: string, password: string): Promise<void> {
  await openSignInView(view);
  await view.getByLabel("Email").fill(email);
  await view.getByLabel("Password", { exact: true }).fill(password);
  await view.getByRole("button", { name: "Sign In", exact: true }).click();
}

const gate = (run: PageRun) => run.page.locator("[data-gate]").getAttribute("data-gate");

async function finishOnboarding(run: PageRun): Promise<void> {
  await run.page.locator('[data-gate="onboarding"]').waitFor();
  for (let step = 0; step < 4; step++) await run.page.getByRole("button", { name: "Continue" }).click();
  await run.page.getByRole("button", { name: "Get Started" }).click();
  await run.page.locator(".main-screen").waitFor();
}

// The native side got the stand-in's token for the emulator's account.
async function expectRegistered(run: PageRun, email: string): Promise<void> {
  await expect.poll(async () => (await run.callsOf("authenticate_user")).length).toBeGreaterThan(0);
  const [call] = await run.callsOf("authenticate_user");
  expect(call.email).toBe(email);
  expect(standIn.issued.map((entry) => entry.token)).toContain(call.password);
  const claims = claimsOf(String(call.idToken));
  expect(claims).toMatchObject({ email, aud: emulator.projectId });
  expect(standIn.issued.map((entry) => entry.subject)).toContain(claims.sub);
}

describe("sign-in against the account service's emulator in Chromium", { timeout: 240_000 }, () => {
  it("signs up, verifies through the mailed link, onboards, keeps the session over a reload and signs out", async () => {
    const run = await signInPage();
    const { page: view } = run;
    expect(await gate(run)).toBe("signed-out");
    await view.locator("#loading").waitFor({ state: "detached" });
    await view.screenshot({ path: join(SHOTS, "signin-login.png") });

    await signUpWithEmail(view, "ada@example.com", "secret12");
    await view.locator('[data-gate="verify-email"]').waitFor();
    expect(await view.locator(".signin").textContent()).toContain("ada@example.com");
    await view.screenshot({ path: join(SHOTS, "signin-verify-email.png") });
    await expectRegistered(run, "ada@example.com");

    await view.getByRole("button", { name: "I've Verified My Email" }).click();
    await expect.poll(() => view.locator(".toast--warning").textContent()).toContain("Not Verified Yet");

    const mails = (await emulator.oobCodes()).filter((mail) => mail.email === "ada@example.com" && mail.requestType === "VERIFY_EMAIL");
    expect(mails).toHaveLength(1);
    expect((await fetch(mails[0].oobLink)).ok).toBe(true);
    await view.getByRole("button", { name: "I've Verified My Email" }).click();
    // Verified, the screen reloads the page itself.
    await finishOnboarding(run);
    await expectRegistered(run, "ada@example.com");

    await view.reload();
    await view.locator(".main-screen").waitFor();
    await view.getByRole("button", { name: "Account" }).click();
    await view.getByRole("menuitem", { name: "Sign out" }).click();
    await view.locator('[data-gate="signed-out"]').waitFor();
    expect(await run.callsOf("logout_user")).toHaveLength(1);
    await view.reload();
    await view.locator("[data-gate]").waitFor();
    expect(await gate(run)).toBe("signed-out");
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("tells the service's refusals apart and comes back to the login screen", async () => {
    await signUpAtEmulator("ada@example.com", "secret12");
    const run = await signInPage();
    const { page: view } = run;
    const cases = [
      { name: "wrong password", attempt: () => signInWithEmail(view, "ada@example.com", "wrong-one"), toast: "Incorrect Password" },
      { name: "no such account", attempt: () => signInWithEmail(view, "nobody@example.com", "secret12"), toast: "Account Not Found" },
      { name: "address taken", attempt: () => signUpWithEmail(view, "ada@example.com", "secret12"), toast: "Email Already Registered" },
    ];
    for (const c of cases) {
      await c.attempt();
      // The toast this refusal shows; earlier ones may still be up or already gone.
      await view.locator(".toast--error", { hasText: c.toast }).waitFor();
      await view.locator('[data-gate="signed-out"]').waitFor();
    }

    await openSignInView(view);
    await view.getByRole("button", { name: "Forgot password?" }).click();
    await view.getByLabel("Email address").fill("nobody@example.com");
    await view.getByRole("button", { name: "Send Reset Email" }).click();
    await expect.poll(() => view.getByRole("alert").textContent()).toBe("No account found with this email address.");
    await view.getByLabel("Email address").fill("ada@example.com");
    await view.getByRole("button", { name: "Send Reset Email" }).click();
    await view.getByText("Password reset email sent! Check your inbox.").waitFor();
    expect((await emulator.oobCodes()).map((mail) => [mail.email, mail.requestType])).toContainEqual(["ada@example.com", "PASSWORD_RESET"]);
    // Console errors are the screen's own log lines of the failures above.
    await run.finish();
  });

  it("signs in again with the same account after the native side refused the first sign-in", async () => {
    await signUpAtEmulator("ada@example.com", "secret12");
    const run = await signInPage();
    const { page: view } = run;
    await run.answer("authenticate_user", { error: "database is locked" });
    await signInWithEmail(view, "ada@example.com", "secret12");
    await expect.poll(() => view.locator(".toast--error").textContent()).toContain("Authentication Error");
    await view.locator('[data-gate="signed-out"]').waitFor();

    await run.answer("authenticate_user", { value: { userId: "1", email: null } });
    await signInWithEmail(view, "ada@example.com", "secret12");
    await view.locator('[data-gate="verify-email"]').waitFor();

    // "Wrong email?": signed out, the page starts afresh at the login screen.
    await Promise.all([view.waitForEvent("load"), view.getByRole("button", { name: "Sign out" }).click()]);
    await view.locator("[data-gate]").waitFor();
    expect(await gate(run)).toBe("signed-out");
    expect(run.problems).toEqual([]);
    await run.finish();
  });

  it("signs in with Google through the code flow with PKCE, sending no client secret", async () => {
    const run = await signInPage();
    const { page: view } = run;
    await view.getByRole("button", { name: "Continue with Google" }).click();
    await expect.poll(async () => (await run.callsOf("plugin:shell|open")).length).toBe(1);
    const [{ path }] = await run.callsOf("plugin:shell|open");
    const [{ config }] = (await run.callsOf("plugin:oauth|start")) as { config: { state: string } }[];
    const authorize = new URL(String(path));
    expect(authorize.searchParams.get("state")).toBe(config.state);
    expect(authorize.searchParams.get("redirect_uri")).toBe(CALLBACK);

    // The system browser follows the provider's redirect to the listener,
    // which hands its address to the page.
    const redirect = await fetch(authorize, { redirect: "manual" });
    const callback = redirect.headers.get("location") ?? "";
    expect(callback.startsWith(`${CALLBACK}?`)).toBe(true);
    await run.emit("oauth://url", callback);

    await finishOnboarding(run);
    expect(google.tokenRequests).toHaveLength(1);
    expect(google.tokenRequests[0].accepted).toBe(true);
    expect(Object.keys(google.tokenRequests[0].fields)).not.toContain("client_secret");
    await expectRegistered(run, "grace@example.com");
    expect(run.problems).toEqual([]);
    await run.finish();
  });
});

describe("the token exchange's stand-in", () => {
  const exchange = async (idToken: string, to = standIn) => {
    const response = await fetch(`${to.url}/api/auth/google`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ idToken }),
    });
    return { status: response.status, body: (await response.json()) as Record<string, unknown> };
  };

  it("takes an emulator token whose claims hold and whose account the emulator knows, and nothing else", async () => {
    const valid = await signUpAtEmulator("ada@example.com", "secret12");
    const claims = claimsOf(valid);
    const realMode = await startServiceStandIn();
    const cases: { name: string; token: string; refusal: string | null; to?: ServiceStandIn }[] = [
      { name: "valid", token: valid, refusal: null },
      { name: "wrong aud", token: unsignedToken({ ...claims, aud: "other-project" }), refusal: "The token is meant for another project" },
      { name: "wrong iss", token: unsignedToken({ ...claims, iss: "https://issuer.example.com/demo-vestrel" }), refusal: "The token comes from another issuer" },
      { name: "no sub", token: unsignedToken({ ...claims, sub: "" }), refusal: "The token names no subject" },
      { name: "expired", token: unsignedToken({ ...claims, exp: nowSeconds() - 1 }), refusal: "The token has expired" },
      { name: "unknown account", token: unsignedToken({ ...claims, sub: "nobody", user_id: "nobody" }), refusal: "The account service does not know the token's account" },
      { name: "signed", token: unsignedToken(claims, { alg: "RS256", kid: "k1" }), refusal: "Only unsigned emulator tokens are accepted here" },
      { name: "real mode", token: valid, refusal: "An unsigned token is accepted only in emulator mode", to: realMode },
      { name: "malformed", token: "abc.def", refusal: "The identity token is malformed" },
    ];
    try {
      for (const c of cases) {
        const answer = await exchange(c.token, c.to);
        if (c.refusal === null) expect(answer, c.name).toMatchObject({ status: 200, body: { success: true } });
        else expect(answer, c.name).toEqual({ status: 401, body: { error: c.refusal } });
      }
    } finally {
      await realMode.close();
    }
  });
});

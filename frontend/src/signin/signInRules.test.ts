import { describe, expect, it } from "vitest";
import { DEFAULT_SETTINGS } from "../frame/settingsRecord";
import { shownChoice, withTypedKey } from "./onboardingChoice";
import { authenticationFailureText, formProblem, resendFailureText, resetFailureText, signInFailureToast, signUpFailureToast } from "./signInRules";
import { exchangeToken } from "./tokenExchange";

describe("login form checks", () => {
  it.each<[string, "signin" | "signup", string, string, string, string | null]>([
    ["a plain address", "signin", "a@b.co", "secret", "secret", null],
    ["no at sign", "signin", "ab.co", "secret", "secret", "Please enter a valid email address"],
    ["no dot after the at sign", "signin", "a@bco", "secret", "secret", "Please enter a valid email address"],
    ["a space in the address", "signin", "a b@c.de", "secret", "secret", "Please enter a valid email address"],
    ["two at signs", "signin", "a@b@c.de", "secret", "secret", "Please enter a valid email address"],
    ["a short password", "signin", "a@b.co", "12345", "12345", "Password must be at least 6 characters"],
    ["six characters are enough", "signup", "a@b.co", "123456", "123456", null],
    ["confirmation differs", "signup", "a@b.co", "123456", "1234567", "Passwords do not match"],
    ["sign-in has no confirmation", "signin", "a@b.co", "123456", "other", null],
  ])("%s", (_name, form, email, password, confirm, problem) => {
    expect(formProblem(form, email, password, confirm)).toBe(problem);
  });
});

describe("failure toasts by the service's code", () => {
  const failure = (code: string, message = "") => Object.assign(new Error(message), { code });
  it.each<[string, (e: unknown) => { title: string; description?: string }, unknown, string, string]>([
    ["wrong password", signInFailureToast, failure("auth/wrong-password"), "Incorrect Password", "Incorrect password. Please try again."],
    ["invalid credential", signInFailureToast, failure("auth/invalid-credential"), "Invalid Credentials", "Invalid email or password. Please check and try again."],
    ["unknown account", signInFailureToast, failure("auth/user-not-found"), "Account Not Found", "No account found with this email. Please sign up first."],
    ["too many sign-ins", signInFailureToast, failure("auth/too-many-requests"), "Too Many Attempts", "Too many failed attempts. Please try again later."],
    ["other sign-in failure", signInFailureToast, failure("auth/network-request-failed", "offline"), "Sign In Failed", "offline"],
    ["sign-in failure without text", signInFailureToast, "broken", "Sign In Failed", "Failed to sign in. Please try again."],
    ["address taken", signUpFailureToast, failure("auth/email-already-in-use"), "Email Already Registered", "This email is already registered. Please sign in instead."],
    ["weak password", signUpFailureToast, failure("auth/weak-password"), "Weak Password", "Password is too weak. Please use at least 6 characters."],
    ["accounts not enabled", signUpFailureToast, failure("auth/operation-not-allowed"), "Authentication Error", "Email/password accounts are not enabled. Please contact support."],
    ["other sign-up failure", signUpFailureToast, {}, "Sign Up Failed", "Failed to create account. Please try again."],
  ])("%s", (_name, toastFor, error, title, description) => {
    expect(toastFor(error)).toMatchObject({ title, description, status: "error", duration: 3000 });
  });

  it("names reset and resend failures", () => {
    expect(resetFailureText(failure("auth/user-not-found"))).toBe("No account found with this email address.");
    expect(resetFailureText(failure("auth/x", "quota"))).toBe("quota");
    expect(resetFailureText(null)).toBe("Failed to send reset email. Please try again.");
    expect(resendFailureText(failure("auth/too-many-requests"))).toBe("Too many requests. Please wait a few minutes before trying again.");
    expect(resendFailureText(failure("auth/other"))).toBe("Please try again later");
  });
});

describe("token exchange", () => {
  const answering = (status: number, body: unknown) =>
    (async () => new Response(typeof body === "string" ? body : JSON.stringify(body), { status })) as unknown as typeof fetch;
  const failureOf = (promise: Promise<unknown>) => promise.then(() => "resolved", (error: Error) => authenticationFailureText(error));

  it("posts the identity token and keeps the service's token", async () => {
    const seen: { url?: string; body?: string } = {};
    const fetchImpl = (async (url: string, init: RequestInit) => {
      Object.assign(seen, { url, body: init.body });
      return new Response(JSON.stringify({ success: true, token: "svc" }));
    }) as unknown as typeof fetch;
    expect(await exchangeToken("https://svc.example.com/", "id-1", fetchImpl)).toBe("svc");
    expect(seen).toEqual({ url: "https://svc.example.com/api/auth/google", body: '{"idToken":"id-1"}' });
  });

  it.each<[string, number, unknown, string]>([
    ["success without a token", 200, { success: true }, "Invalid response from proxy server"],
    ["an empty token", 200, { success: true, token: "" }, "Invalid response from proxy server"],
    ["no success flag", 200, { token: "t" }, "Invalid response from proxy server"],
    ["not JSON", 200, "<html>", "Invalid response from proxy server"],
    ["an error status with its text", 403, { error: "Account suspended" }, "Account suspended"],
    ["an error status without text", 500, "", "Failed to authenticate with proxy server"],
    ["a 401 text means an expired session", 500, { error: "Upstream said 401" }, "Your session has expired. Please sign in again."],
  ])("%s", async (_name, status, body, text) => {
    expect(await failureOf(exchangeToken("https://svc.example.com", "id", answering(status, body)))).toBe(text);
  });

  it("names a failure that is no error object", () => {
    expect(authenticationFailureText("boom")).toBe("Failed to complete authentication");
  });
});

describe("onboarding's provider step", () => {
  it.each<[string, string, Partial<typeof DEFAULT_SETTINGS>]>([
    ["claude", "claude", { api_key_claude: " k " }],
    ["claude-subscription", "claude-subscription", { api_key_claude_oauth: "k" }],
    ["openai", "openai", { api_key_open_ai: " k " }],
    ["proxy", "claude", { api_choice: "claude", api_key_claude: " k " }],
    ["openai-codex", "openai-codex", {}],
  ])("stored %s shows %s and a typed key lands in the shown choice's field", (stored, shown, changed) => {
    const settings = { ...DEFAULT_SETTINGS, api_choice: stored };
    expect(shownChoice(stored)).toBe(shown);
    expect(withTypedKey(settings, shown, " k ")).toEqual({ ...settings, ...changed });
  });
});

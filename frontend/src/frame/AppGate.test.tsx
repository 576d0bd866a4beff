import { afterEach, describe, expect, it } from "vitest";
import { render } from "../testing/render";
import { AppGate } from "./AppGate";
import { AuthProvider, LOCAL_ACCOUNT, type AuthState } from "./useAuth";

const hosted = { ...LOCAL_ACCOUNT, id: "u1", email: "a@b.c" };
const auth = (over: Partial<AuthState>): AuthState => ({ isLoading: false, user: hosted, identityUser: hosted, onboardingCompleted: false, ...over });

describe("AppGate", () => {
  afterEach(() => window.localStorage.clear());

  it.each<[string, AuthState, string | null, string]>([
    ["loading", auth({ isLoading: true }), "true", "loading"],
    ["signed out", auth({ user: null, identityUser: null }), "true", "signed-out"],
    ["unverified e-mail", auth({ identityUser: { ...hosted, emailVerified: false } }), "true", "verify-email"],
    ["unverified but signed in with Google", auth({ identityUser: { ...hosted, emailVerified: false, signedInWithGoogle: true } }), "true", "inside"],
    ["onboarding not done", auth({}), null, "onboarding"],
    ["onboarding done", auth({}), "true", "inside"],
    ["a local account", auth({ user: LOCAL_ACCOUNT, identityUser: LOCAL_ACCOUNT, onboardingCompleted: true }), null, "inside"],
  ])("%s", async (_name, state, stored, expected) => {
    if (stored) window.localStorage.setItem("onboardingCompleted", stored);
    const view = await render(
      <AuthProvider value={state}>
        <AppGate>
          <p id="inside">routes</p>
        </AppGate>
      </AuthProvider>,
    );
    const shown = view.container.querySelector("#inside")
      ? "inside"
      : view.container.querySelector("[role=status]")?.textContent === "Loading..."
        ? "loading"
        : view.container.querySelector("[data-gate]")?.getAttribute("data-gate");
    expect(shown).toBe(expected);
    await view.unmount();
  });
});

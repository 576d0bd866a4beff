import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { forgetDeploymentValues, LOCAL_DEPLOYMENT } from "../native/deployment";
import { installFakeNative, type FakeNative } from "../native/fakeNative";
import type { AccountService, IdentityUser } from "../signin/accountService";
import { mountHook, settle } from "../testing/render";
import { ToastProvider } from "../ui/Toasts";
import { AuthProvider, useAuth, type ServiceFactory } from "./useAuth";

const person: IdentityUser = { uid: "u1", email: "ada@example.com", emailVerified: true, displayName: "Ada", photoUrl: null, providers: ["password"] };

// A stand-in for the account service's client: the test says who is signed in.
function fakeService(overrides: Partial<AccountService> = {}) {
  let notify: (user: IdentityUser | null) => void = () => {};
  const service: AccountService = {
    onAuthChange: (callback) => {
      notify = callback;
      return () => {};
    },
    currentIdToken: async () => "identity-token",
    signInWithEmail: async () => person,
    signUpWithEmail: async () => person,
    resetPassword: async () => {},
    sendVerificationEmail: async () => true,
    reloadUser: async () => null,
    signInWithGoogle: async () => person,
    signOut: vi.fn(async () => {}),
    ...overrides,
  };
  return { service, open: (async () => service) as ServiceFactory, signIn: (user: IdentityUser | null) => act(async () => notify(user)) };
}

describe("the account store", () => {
  let fake: FakeNative;
  beforeEach(() => {
    vi.spyOn(console, "error").mockImplementation(() => {});
  });
  afterEach(() => {
    fake.uninstall();
    forgetDeploymentValues();
    window.localStorage.clear();
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  const mount = (open?: ServiceFactory) =>
    mountHook(useAuth, (probe) => (
      <ToastProvider>
        <AuthProvider openService={open}>{probe}</AuthProvider>
      </ToastProvider>
    ));
  const hosted = { ...LOCAL_DEPLOYMENT, accountService: true, serviceUrl: "https://svc.example.com" };

  it("signs in the system user on a local install, without opening a service", async () => {
    fake = installFakeNative({ get_deployment_values: { value: { ...LOCAL_DEPLOYMENT, localUser: "ada" } } });
    const open = vi.fn();
    const { value, view } = await mount(open);
    expect(value()).toMatchObject({ isLoading: false, localInstall: true, user: { id: "ada", displayName: "ada" } });
    expect(open).not.toHaveBeenCalled();
    await view.unmount();
  });

  it("registers a signed-in user natively with the exchanged token and the identity token", async () => {
    fake = installFakeNative({
      get_deployment_values: { value: hosted },
      authenticate_user: { value: { userId: "user_ada_example_com", email: "ada@example.com", authToken: "••••", expiresAt: "x" } },
    });
    vi.stubGlobal("fetch", vi.fn(async () => new Response(JSON.stringify({ success: true, token: "svc-token" }))));
    const service = fakeService();
    const { value, view } = await mount(service.open);
    expect(value().isLoading).toBe(true);
    await service.signIn(person);
    await settle();
    expect(fake.callsOf("authenticate_user")).toEqual([{ email: "ada@example.com", password: "svc-token", idToken: "identity-token" }]);
    expect(value()).toMatchObject({ isLoading: false, user: { id: "user_ada_example_com" }, identityUser: { id: "u1" } });
    expect(window.localStorage.getItem("authToken")).toBe("svc-token");
    expect(view.container.textContent).toContain("Welcome back, Ada!");

    // Sign-out goes on when the native side fails.
    fake.answer("logout_user", { error: "database is locked" });
    await act(async () => value().actions!.logout());
    expect(service.service.signOut).toHaveBeenCalled();
    expect(value()).toMatchObject({ user: null, identityUser: null });
    expect(window.localStorage.getItem("authToken")).toBeNull();
    await view.unmount();
  });

  it("keeps nobody signed in when the exchange fails, and says why", async () => {
    fake = installFakeNative({ get_deployment_values: { value: hosted } });
    vi.stubGlobal("fetch", vi.fn(async () => new Response(JSON.stringify({ success: true }))));
    const service = fakeService();
    const { value, view } = await mount(service.open);
    await service.signIn(person);
    await settle();
    expect(value()).toMatchObject({ isLoading: false, user: null, identityUser: null });
    expect(fake.callsOf("authenticate_user")).toEqual([]);
    expect(view.container.textContent).toContain("Invalid response from proxy server");

    // Signing in again as the same account brings no notification from the service.
    vi.stubGlobal("fetch", vi.fn(async () => new Response(JSON.stringify({ success: true, token: "svc-token" }))));
    fake.answer("authenticate_user", { value: { userId: "user_ada_example_com", email: "ada@example.com" } });
    await act(async () => value().actions!.loginWithEmail("ada@example.com", "secret12"));
    await settle();
    expect(value()).toMatchObject({ isLoading: false, user: { id: "user_ada_example_com" }, identityUser: { id: "u1" } });
    await view.unmount();
  });
});

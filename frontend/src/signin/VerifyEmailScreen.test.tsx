import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { AuthProvider, LOCAL_ACCOUNT, type AuthActions } from "../frame/useAuth";
import { render } from "../testing/render";
import { ToastProvider } from "../ui/Toasts";
import { VerifyEmailScreen } from "./VerifyEmailScreen";

describe("the verification screen", () => {
  it("signs out everywhere, the native side included, before it starts afresh", async () => {
    const order: string[] = [];
    const actions = { logout: vi.fn(async () => void order.push("logout")), service: () => null } as unknown as AuthActions;
    const account = { ...LOCAL_ACCOUNT, id: "u1", email: "ada@example.com", emailVerified: false };
    const view = await render(
      <ToastProvider>
        <AuthProvider value={{ isLoading: false, user: account, identityUser: account, onboardingCompleted: false, actions }}>
          <VerifyEmailScreen reload={() => order.push("reload")} />
        </AuthProvider>
      </ToastProvider>,
    );
    const signOut = [...view.container.querySelectorAll("button")].find((button) => button.textContent === "Sign out");
    await act(async () => signOut!.click());
    expect(order).toEqual(["logout", "reload"]);
    await view.unmount();
  });
});

import { useState, type ReactNode } from "react";
import { useAuth, type AuthState } from "./useAuth";

export type GateState = "loading" | "signed-out" | "verify-email" | "onboarding" | "inside";

export function gateState(auth: AuthState, onboarded: boolean): GateState {
  if (auth.isLoading) return "loading";
  if (!auth.user) return "signed-out";
  const identity = auth.identityUser;
  if (identity?.email && !identity.emailVerified && !identity.signedInWithGoogle) return "verify-email";
  if (!onboarded) return "onboarding";
  return "inside";
}

// The sign-in, verification and onboarding screens mount in these places
// when they are built; until then each is an empty place.
export function AppGate({ children }: { children: ReactNode }) {
  const auth = useAuth();
  const [storedOnboarding] = useState(() => Boolean(window.localStorage.getItem("onboardingCompleted")));
  const state = gateState(auth, auth.onboardingCompleted || storedOnboarding);
  if (state === "loading") {
    return (
      <div className="gate gate--loading" role="status">
        Loading...
      </div>
    );
  }
  if (state !== "inside") return <div className="gate" data-gate={state} />;
  return <>{children}</>;
}

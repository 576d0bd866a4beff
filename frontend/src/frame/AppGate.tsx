import { useState, type ReactNode } from "react";
import { LoginScreen } from "../signin/LoginScreen";
import { OnboardingScreen } from "../signin/OnboardingScreen";
import { VerifyEmailScreen } from "../signin/VerifyEmailScreen";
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

// Only an account passes: the signed-in user, or on a local install the
// system user. Onboarding runs once per installation.
export function AppGate({ children }: { children: ReactNode }) {
  const auth = useAuth();
  const [onboarded, setOnboarded] = useState(() => Boolean(window.localStorage.getItem("onboardingCompleted")));
  const state = gateState(auth, auth.onboardingCompleted || onboarded);
  if (state === "loading") {
    return (
      <div className="gate gate--loading" role="status">
        Loading...
      </div>
    );
  }
  if (state === "signed-out") return <div className="gate" data-gate={state}><LoginScreen /></div>;
  if (state === "verify-email") return <div className="gate" data-gate={state}><VerifyEmailScreen /></div>;
  if (state === "onboarding") return <div className="gate" data-gate={state}><OnboardingScreen onDone={() => setOnboarded(true)} /></div>;
  return <>{children}</>;
}

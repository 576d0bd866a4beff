import { createContext, useContext, type ReactNode } from "react";

export interface Account {
  id: string;
  email: string | null;
  displayName: string | null;
  photoUrl: string | null;
  emailVerified: boolean;
  signedInWithGoogle: boolean;
}

export interface AuthState {
  isLoading: boolean;
  user: Account | null;
  identityUser: Account | null;
  onboardingCompleted: boolean;
}

// Without a hosted account service (a local install has none configured)
// the local user is the account, and there is nothing to onboard.
export const LOCAL_ACCOUNT: Account = {
  id: "local",
  email: null,
  displayName: null,
  photoUrl: null,
  emailVerified: true,
  signedInWithGoogle: false,
};

const LOCAL_AUTH: AuthState = {
  isLoading: false,
  user: LOCAL_ACCOUNT,
  identityUser: LOCAL_ACCOUNT,
  onboardingCompleted: true,
};

const AuthContext = createContext<AuthState>(LOCAL_AUTH);

export function useAuth(): AuthState {
  return useContext(AuthContext);
}

export function AuthProvider({ value = LOCAL_AUTH, children }: { value?: AuthState; children: ReactNode }) {
  return <AuthContext.Provider value={value}>{children}</AuthContext.Provider>;
}

// The page's view of the hosted account service: what the account store and
// the sign-in screens need, so tests can stand in for the service's client.

export interface IdentityUser {
  uid: string;
  email: string | null;
  emailVerified: boolean;
  displayName: string | null;
  photoUrl: string | null;
  // The sign-in providers of the account ("password", "google.com").
  providers: string[];
}

export interface AccountService {
  // Called with the current user at once and on every change; returns the unsubscribe.
  onAuthChange(callback: (user: IdentityUser | null) => void): () => void;
  currentIdToken(): Promise<string>;
  // The sign-ins resolve with the signed-in user.
  signInWithEmail(email: string, password: string): Promise<IdentityUser>;
  // Creates the account and sends the verification mail to an unverified one.
  signUpWithEmail(email: string, password: string): Promise<IdentityUser>;
  resetPassword(email: string): Promise<void>;
  // Sends the verification mail when a user is signed in and unverified.
  sendVerificationEmail(): Promise<boolean>;
  reloadUser(): Promise<IdentityUser | null>;
  signInWithGoogle(idToken: string, accessToken: string): Promise<IdentityUser>;
  signOut(): Promise<void>;
}

import type { Toast } from "../ui/Toasts";

// What the login screen checks before anything is sent, and what it says when
// the account service refuses.

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function isValidEmail(email: string): boolean {
  return EMAIL.test(email);
}

export type PasswordForm = "signin" | "signup";

// The first problem of a form, or null when it may be sent.
export function formProblem(form: PasswordForm, email: string, password: string, confirm = password): string | null {
  if (!isValidEmail(email)) return "Please enter a valid email address";
  if (password.length < 6) return "Password must be at least 6 characters";
  if (form === "signup" && password !== confirm) return "Passwords do not match";
  return null;
}

function codeOf(error: unknown): string | undefined {
  if (error && typeof error === "object" && "code" in error) {
    const code = (error as { code: unknown }).code;
    if (typeof code === "string") return code;
  }
  return undefined;
}

function messageOf(error: unknown): string | undefined {
  if (error && typeof error === "object" && "message" in error) {
    const message = (error as { message: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  return undefined;
}

const SIGN_IN: Record<string, [string, string]> = {
  "auth/user-not-found": ["Account Not Found", "No account found with this email. Please sign up first."],
  "auth/wrong-password": ["Incorrect Password", "Incorrect password. Please try again."],
  "auth/invalid-credential": ["Invalid Credentials", "Invalid email or password. Please check and try again."],
  "auth/invalid-email": ["Invalid Email", "Invalid email address format."],
  "auth/user-disabled": ["Account Disabled", "This account has been disabled. Please contact support."],
  "auth/too-many-requests": ["Too Many Attempts", "Too many failed attempts. Please try again later."],
};

const SIGN_UP: Record<string, [string, string]> = {
  "auth/email-already-in-use": ["Email Already Registered", "This email is already registered. Please sign in instead."],
  "auth/weak-password": ["Weak Password", "Password is too weak. Please use at least 6 characters."],
  "auth/invalid-email": ["Invalid Email", "Invalid email address format."],
  "auth/operation-not-allowed": ["Authentication Error", "Email/password accounts are not enabled. Please contact support."],
};

function failureToast(table: Record<string, [string, string]>, other: [string, string], error: unknown): Toast {
  const known = table[codeOf(error) ?? ""];
  const [title, description] = known ?? [other[0], messageOf(error) ?? other[1]];
  return { title, description, status: "error", duration: 3000 };
}

export function signInFailureToast(error: unknown): Toast {
  return failureToast(SIGN_IN, ["Sign In Failed", "Failed to sign in. Please try again."], error);
}

export function signUpFailureToast(error: unknown): Toast {
  return failureToast(SIGN_UP, ["Sign Up Failed", "Failed to create account. Please try again."], error);
}

export function resetFailureText(error: unknown): string {
  if (codeOf(error) === "auth/user-not-found") return "No account found with this email address.";
  return messageOf(error) ?? "Failed to send reset email. Please try again.";
}

export function resendFailureText(error: unknown): string {
  return codeOf(error) === "auth/too-many-requests"
    ? "Too many requests. Please wait a few minutes before trying again."
    : "Please try again later";
}

// The text of a failed token exchange or native registration.
export function authenticationFailureText(error: unknown): string {
  if (!(error instanceof Error)) return "Failed to complete authentication";
  if (error.message.includes("token") || error.message.includes("401")) {
    return "Your session has expired. Please sign in again.";
  }
  return error.message;
}

// The text a screen shows for a rejected command: the error itself when it is
// a text, else its `message`, else the fallback.
export function errorText(error: unknown, fallback = "Unknown error"): string {
  if (typeof error === "string") return error;
  if (error && typeof error === "object" && "message" in error) {
    const message = (error as { message: unknown }).message;
    if (typeof message === "string" && message !== "") return message;
  }
  return fallback;
}

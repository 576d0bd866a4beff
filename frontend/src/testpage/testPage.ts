export function testPageRequested(search: string): boolean {
  return new URLSearchParams(search).get("chromeAutomation") === "true";
}

export type AppCommand = "launch_app" | "get_app_actionable_elements" | "perform_random_app_action";

export interface Outcome {
  result: string;
  title: "Success" | "Error";
  description: string;
}

function failureText(cmd: AppCommand, app: string, error: string): string {
  switch (cmd) {
    case "launch_app":
      return `Failed to launch app: ${error}`;
    case "get_app_actionable_elements":
      return `Failed to get ${app} UI elements: ${error}`;
    case "perform_random_app_action":
      return `Failed to perform random action: ${error}`;
  }
}

// What the page shows for an answer: a text answer is shown as it is and
// counts as success; an object answer by its `success` and `message`.
export function answerOutcome(cmd: AppCommand, app: string, answer: unknown): Outcome {
  const result = JSON.stringify(answer, null, 2);
  if (typeof answer === "string") return { result, title: "Success", description: answer };
  const { success, message } = (answer ?? {}) as { success?: unknown; message?: unknown };
  const text = typeof message === "string" ? message : "";
  if (success !== true) return { result, title: "Error", description: text };
  return { result, title: "Success", description: cmd === "get_app_actionable_elements" ? `Retrieved ${app} UI elements` : text };
}

export function rejectionOutcome(cmd: AppCommand, app: string, error: string): Outcome {
  return { result: JSON.stringify(error, null, 2), title: "Error", description: failureText(cmd, app, error) };
}

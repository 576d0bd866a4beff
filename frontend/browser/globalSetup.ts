import { resetRecordedCalls } from "./harness";

// Every browser test file adds to one record of page calls.
export default function setup(): void {
  resetRecordedCalls();
}

import { useCallback, useState } from "react";

const KEY = "dorvan_remote_approved";

function stored(): boolean {
  try {
    return localStorage.getItem(KEY) === "true";
  } catch {
    return false;
  }
}

// Whether the user lets the web app send tasks here; kept across starts.
export function useRemoteApproval(): [boolean, (approved: boolean) => void] {
  const [approved, setApproved] = useState(stored);
  const change = useCallback((next: boolean) => {
    setApproved(next);
    try {
      localStorage.setItem(KEY, String(next));
    } catch {
      // Storage refused: the choice holds for this page's life.
    }
  }, []);
  return [approved, change];
}

import { useMemo } from "react";
import { useServiceAddresses } from "../frame/serviceAddresses";
import { invoke } from "../native/bridge";
import { CommunityClient, communityToken, type SharedTask } from "./communityClient";
import { planSteps } from "./sharedTask";

export function useCommunityClient(): CommunityClient {
  const { communityUrl } = useServiceAddresses();
  return useMemo(() => new CommunityClient({ baseUrl: communityUrl, token: communityToken }), [communityUrl]);
}

// Saves a shared plan as one of the user's own task plans. Importing rates
// nothing: a rating is only ever the user's own choice.
export async function importSharedTask(task: SharedTask): Promise<void> {
  await invoke("save_automation", {
    name: task.automationName,
    objective: task.objective,
    nlDescription: task.nlDescription || "",
    steps: planSteps(task),
  });
}

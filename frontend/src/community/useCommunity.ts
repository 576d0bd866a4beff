import { useMemo } from "react";
import { invoke } from "../native/bridge";
import { useDeploymentValues } from "../native/deployment";
import { CommunityClient, communityToken, type SharedTask } from "./communityClient";
import { planSteps } from "./sharedTask";

// None until the deployment values are known.
export function useCommunityClient(): CommunityClient | null {
  const deployment = useDeploymentValues();
  const communityUrl = deployment ? deployment.communityUrl : undefined;
  return useMemo(() => (communityUrl === undefined ? null : new CommunityClient({ baseUrl: communityUrl, token: communityToken })), [communityUrl]);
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

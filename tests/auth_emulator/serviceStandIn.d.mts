import type { AuthEmulator } from "./emulator.mjs";

export interface ServiceStandIn {
  url: string;
  issued: { subject: string; token: string }[];
  close(): Promise<void>;
}

export declare function startServiceStandIn(options?: { emulator?: AuthEmulator | null; port?: number }): Promise<ServiceStandIn>;

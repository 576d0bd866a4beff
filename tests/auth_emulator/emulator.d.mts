export declare const PROJECT_ID: string;
export declare const AUTH_CONFIG: { apiKey: string; authDomain: string; projectId: string };
export declare const ISSUER: string;

export interface OobCode {
  email: string;
  requestType: string;
  oobCode: string;
  oobLink: string;
}

export interface AuthEmulator {
  url: string;
  projectId: string;
  startedInMs: number;
  lookupUrl: string;
  wipeAccounts(): Promise<unknown>;
  oobCodes(): Promise<OobCode[]>;
  stop(): Promise<void>;
}

export declare function startAuthEmulator(options?: { port?: number }): Promise<AuthEmulator>;

import { useEffect, useState } from "react";
import { invoke } from "../native/bridge";

// The addresses of the maker's services this page talks to or shows, as the
// native side's deployment values give them; none until they are known.
export interface ServiceAddresses {
  communityUrl: string | null;
  websiteUrl: string | null;
  viewerUrls: readonly string[];
}

export const NO_SERVICE_ADDRESSES: ServiceAddresses = { communityUrl: null, websiteUrl: null, viewerUrls: [] };

const text = (value: unknown) => (typeof value === "string" && value ? value.replace(/\/+$/, "") : null);

export function serviceAddressesFrom(values: unknown): ServiceAddresses {
  if (!values || typeof values !== "object") return NO_SERVICE_ADDRESSES;
  const v = values as Record<string, unknown>;
  const viewers = Array.isArray(v.viewerUrls) ? v.viewerUrls.filter((u): u is string => typeof u === "string") : [];
  return { communityUrl: text(v.communityUrl), websiteUrl: text(v.websiteUrl), viewerUrls: viewers };
}

let loading: Promise<ServiceAddresses> | null = null;

function load(): Promise<ServiceAddresses> {
  loading ??= invoke("get_deployment_values").then(serviceAddressesFrom, (error) => {
    console.error("Failed to read the deployment values:", error);
    loading = null;
    return NO_SERVICE_ADDRESSES;
  });
  return loading;
}

export function useServiceAddresses(): ServiceAddresses {
  const [addresses, setAddresses] = useState(NO_SERVICE_ADDRESSES);
  useEffect(() => {
    let active = true;
    void load().then((a) => active && setAddresses(a));
    return () => {
      active = false;
    };
  }, []);
  return addresses;
}

// What a community screen shows, before anything else, on an installation
// where the community service cannot be used.
export function CommunityUnavailable({ reason }: { reason: string }) {
  return (
    <div className="discover__empty" role="status">
      <p>The community service is not available</p>
      <p>{reason}</p>
    </div>
  );
}

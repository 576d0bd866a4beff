import { Icon } from "../ui/Icon";

// Five stars filled up to `value`; with `onRate` each is a button of a radio
// group, reachable by Tab and chosen by Enter or Space.
export function StarRating({ value, onRate, disabled }: { value: number; onRate?(rating: number): void; disabled?: boolean }) {
  const stars = [1, 2, 3, 4, 5];
  if (!onRate) {
    return (
      <span className="stars" role="img" aria-label={`${value} out of 5 stars`}>
        {stars.map((n) => (
          <span key={n} className={n <= value ? "star star--on" : "star"}>
            <Icon name="star" size={16} />
          </span>
        ))}
      </span>
    );
  }
  return (
    <span className="stars" role="radiogroup" aria-label="Rate this task">
      {stars.map((n) => (
        <button key={n} type="button" role="radio" aria-checked={n === value} aria-label={`${n} star${n > 1 ? "s" : ""}`} className={n <= value ? "star star--on" : "star"} disabled={disabled} onClick={() => onRate(n)}>
          <Icon name="star" size={20} />
        </button>
      ))}
    </span>
  );
}

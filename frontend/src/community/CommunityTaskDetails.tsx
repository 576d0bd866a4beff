import { useEffect, useState } from "react";
import { errorText } from "../native/errorText";
import { Modal } from "../ui/Modal";
import { useToast } from "../ui/Toasts";
import type { CommunityClient, SharedTask } from "./communityClient";
import { averageRating, createdText } from "./sharedTask";
import { StarRating } from "./StarRating";

interface Props {
  task: SharedTask;
  client: CommunityClient;
  signedIn: boolean;
  onClose(): void;
  onImport(task: SharedTask): void;
  onDelete(task: SharedTask): void;
}

export function CommunityTaskDetails({ task, client, signedIn, onClose, onImport, onDelete }: Props) {
  const toast = useToast();
  const [rating, setRating] = useState(0);
  const [review, setReview] = useState("");
  const [sending, setSending] = useState(false);
  const average = averageRating(task);

  useEffect(() => {
    if (!signedIn) return;
    let active = true;
    client.getUserRating(task.id).then(
      (own) => {
        if (!active || !own) return;
        setRating(own.rating);
        setReview(own.review ?? "");
      },
      (error) => console.error("Failed to fetch rating:", error),
    );
    return () => {
      active = false;
    };
  }, [client, task.id, signedIn]);

  const rate = async (stars: number) => {
    setSending(true);
    setRating(stars);
    try {
      const trimmed = review.trim();
      await client.rateAutomation({ automationId: task.id, rating: stars, ...(trimmed ? { review: trimmed } : {}) });
      toast({ title: "Rating submitted", status: "success", duration: 3000 });
    } catch (error) {
      toast({ title: "Failed to submit rating", description: errorText(error), status: "error", duration: 5000 });
    }
    setSending(false);
  };

  return (
    <Modal
      title={task.automationName}
      onClose={onClose}
      footer={
        <>
          <button type="button" className="button" onClick={onClose}>
            Close
          </button>
          {task.isOwner ? (
            <button type="button" className="button button--danger" onClick={() => onDelete(task)}>
              Delete
            </button>
          ) : (
            <button type="button" className="button button--primary" onClick={() => onImport(task)}>
              Import Task
            </button>
          )}
        </>
      }
    >
      <div className="task-details">
        <span className="badge badge--grey">{task.visibility}</span>
        <p className="task-details__author">
          {task.shareName} · Created {createdText(task.createdAt)}
        </p>
        <h3>Objective</h3>
        <p>{task.objective}</p>
        {task.nlDescription && (
          <>
            <h3>Description</h3>
            <p>{task.nlDescription}</p>
          </>
        )}
        <div className="task-details__rating">
          <StarRating value={Math.round(average)} />
          <span>{average.toFixed(1)} out of 5</span>
          <span>{task.totalRatings ?? 0} ratings</span>
          <span>{task.totalUses ?? 0} total uses</span>
        </div>
        {signedIn && !task.isOwner && (
          <div className="task-details__rate">
            <h3>Rate this task</h3>
            <StarRating value={rating} disabled={sending} onRate={(n) => void rate(n)} />
            {rating > 0 && (
              <>
                <textarea aria-label="Leave a review (optional)" placeholder="Leave a review (optional)" value={review} onChange={(e) => setReview(e.target.value)} />
                <button type="button" className="button" disabled={sending} aria-busy={sending} onClick={() => void rate(rating)}>
                  {sending ? "Submitting..." : "Update Review"}
                </button>
              </>
            )}
          </div>
        )}
      </div>
    </Modal>
  );
}

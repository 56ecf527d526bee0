// The signed-in user's clearance: the level it names and the chip that shows it.
import type { ChromeUser, ClassificationLevel } from './types';

export function userClearance(user: ChromeUser | null | undefined): ClassificationLevel | null {
  const c = user?.clearance ?? 0;
  if (c <= 0) return null;
  return user?.classification_levels?.find((l) => l.level === c) ?? null;
}

export function ClearanceChip({ user }: { user: ChromeUser | null | undefined }) {
  const level = userClearance(user);
  if (!level) return null;
  return (
    <span className="clearance">
      <span className="clearance-label">密级：</span>
      <span
        className="chip clearance-chip"
        title={`你的密级：${level.name}`}
        style={{ color: level.color, borderColor: `${level.color}66`, background: `${level.color}18` }}
      >
        {level.name}
      </span>
    </span>
  );
}

// A month calendar with hour and minute columns over a local date-time text, kept inside the
// given bounds on whole minutes.
import { useLayoutEffect, useRef, useState } from 'react';
import { clampToBounds, formatLocalDateTime, monthGrid, parseLocalDateTime, withinBounds } from './dateTime';

export interface DateTimeFieldProps {
  value: string;
  min?: Date | null;
  max?: Date | null;
  onChange: (value: string) => void;
}

const WEEKDAYS = ['一', '二', '三', '四', '五', '六', '日'];
const HOURS = Array.from({ length: 24 }, (_, i) => i);
const MINUTES = Array.from({ length: 60 }, (_, i) => i);
const pad2 = (n: number) => String(n).padStart(2, '0');
const sameDay = (a: Date, b: Date) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
const at = (day: Date, h: number, m: number) => new Date(day.getFullYear(), day.getMonth(), day.getDate(), h, m).getTime();

export function DateTimeField({ value, min, max, onChange }: DateTimeFieldProps) {
  const chosen = parseLocalDateTime(value);
  const active = chosen ?? new Date(clampToBounds((min ?? new Date()).getTime(), min, max));
  const [shown, setShown] = useState(() => {
    const start = chosen ?? min ?? new Date();
    return { year: start.getFullYear(), month: start.getMonth() };
  });
  const emit = (t: number) => onChange(formatLocalDateTime(new Date(clampToBounds(t, min, max))));
  const h = active.getHours();
  const m = active.getMinutes();
  const step = (delta: number) =>
    setShown((s) => {
      const d = new Date(s.year, s.month + delta, 1);
      return { year: d.getFullYear(), month: d.getMonth() };
    });

  return (
    <div className="dtf">
      <div className="dtf-cal">
        <div className="dtf-head">
          <button type="button" className="dtf-nav" aria-label="上个月" onClick={() => step(-1)}>
            ‹
          </button>
          <span className="dtf-title">
            {shown.year}年{shown.month + 1}月
          </span>
          <button type="button" className="dtf-nav" aria-label="下个月" onClick={() => step(1)}>
            ›
          </button>
        </div>
        <div className="dtf-week">
          {WEEKDAYS.map((w) => (
            <span key={w}>{w}</span>
          ))}
        </div>
        <div className="dtf-days">
          {monthGrid(shown.year, shown.month).map((day) => {
            const disabled = (!!min && at(day, 23, 59) < min.getTime()) || (!!max && at(day, 0, 0) > max.getTime());
            const selected = !!chosen && sameDay(day, chosen);
            const other = day.getMonth() !== shown.month;
            return (
              <button
                type="button"
                key={day.getTime()}
                className={`dtf-day${other ? ' other' : ''}${selected ? ' selected' : ''}`}
                aria-pressed={selected}
                aria-label={`${day.getFullYear()}年${day.getMonth() + 1}月${day.getDate()}日`}
                disabled={disabled}
                onClick={() => emit(at(day, h, m))}
              >
                {day.getDate()}
              </button>
            );
          })}
        </div>
      </div>
      <div className="dtf-time">
        <TimeColumn
          caption="时"
          label="小时"
          values={HOURS}
          active={h}
          disabled={(hh) => !withinAny(at(active, hh, 0), at(active, hh, 59), min, max)}
          onPick={(hh) => emit(at(active, hh, m))}
        />
        <TimeColumn
          caption="分"
          label="分钟"
          values={MINUTES}
          active={m}
          disabled={(mm) => !withinBounds(at(active, h, mm), min, max)}
          onPick={(mm) => emit(at(active, h, mm))}
        />
      </div>
    </div>
  );
}

interface TimeColumnProps {
  caption: string;
  label: string;
  values: readonly number[];
  active: number;
  disabled: (v: number) => boolean;
  onPick: (v: number) => void;
}

function TimeColumn({ caption, label, values, active, disabled, onPick }: TimeColumnProps) {
  const list = useRef<HTMLDivElement>(null);
  useLayoutEffect(() => keepInView(list.current), [active]);
  return (
    <div className="dtf-col">
      <div className="dtf-col-head">{caption}</div>
      <div className="dtf-list" role="group" aria-label={label} ref={list}>
        {values.map((v) => (
          <button
            type="button"
            key={v}
            className={`dtf-cell${v === active ? ' selected' : ''}`}
            aria-pressed={v === active}
            disabled={disabled(v)}
            onClick={() => onPick(v)}
          >
            {pad2(v)}
          </button>
        ))}
      </div>
    </div>
  );
}

/** Scrolls a time column so that its active cell shows, without moving the page. */
function keepInView(list: HTMLElement | null) {
  const cell = list?.querySelector<HTMLElement>('.selected');
  if (!list || !cell) return;
  // The list is the offset parent of its cells (it is positioned).
  const top = cell.offsetTop;
  if (top < list.scrollTop || top + cell.offsetHeight > list.scrollTop + list.clientHeight) {
    list.scrollTop = top - (list.clientHeight - cell.offsetHeight) / 2;
  }
}

/** Some whole minute of [from, to] lies inside the bounds. */
function withinAny(from: number, to: number, min?: Date | null, max?: Date | null): boolean {
  return (!min || to >= min.getTime()) && (!max || from <= max.getTime());
}

// @vitest-environment jsdom
import { useState } from 'react';
import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { clampToBounds, dateTimeLabel, formatLocalDateTime, parseLocalDateTime } from '../src/dateTime';
import { DateTimeField } from '../src/DateTimeField';

afterEach(cleanup);

const local = (y: number, mo: number, d: number, h = 0, mi = 0, s = 0) => new Date(y, mo - 1, d, h, mi, s);

describe('date-time values', () => {
  it.each(['2024-03-05T09:07', '2024-12-31T23:59'])('reads and writes %s', (text) => {
    expect(formatLocalDateTime(parseLocalDateTime(text)!)).toBe(text);
  });

  it.each(['', '2024-3-05T09:07', '2024-02-30T10:00', '2024-03-05T24:00', '2024-03-05 09:07', '2024-03-05T09:07:00'])('counts %j as no value', (text) => {
    expect(parseLocalDateTime(text)).toBeNull();
    expect(dateTimeLabel(text)).toBe('');
  });

  it('labels a value in Chinese', () => {
    expect(dateTimeLabel('2024-03-05T09:07')).toBe('2024年3月5日 09:07');
  });

  it('clamps to whole minutes within the bounds', () => {
    const min = local(2024, 6, 1, 10, 15, 30);
    const max = local(2024, 6, 3, 18, 0, 45);
    expect(new Date(clampToBounds(local(2024, 6, 1, 10, 15).getTime(), min, max))).toEqual(local(2024, 6, 1, 10, 16));
    expect(new Date(clampToBounds(local(2024, 6, 1, 9, 0).getTime(), min, max))).toEqual(local(2024, 6, 1, 10, 16));
    expect(new Date(clampToBounds(local(2024, 6, 2, 12, 30, 59).getTime(), min, max))).toEqual(local(2024, 6, 2, 12, 30));
    expect(new Date(clampToBounds(local(2024, 7, 1).getTime(), min, max))).toEqual(local(2024, 6, 3, 18, 0));
    const exact = local(2024, 6, 1, 10, 15);
    expect(new Date(clampToBounds(local(2024, 6, 1, 10, 0).getTime(), exact))).toEqual(exact);
  });
});

function Field({ min, max, initial = '' }: { min?: Date; max?: Date; initial?: string }) {
  const [v, setV] = useState(initial);
  return (
    <>
      <DateTimeField value={v} min={min} max={max} onChange={setV} />
      <output data-testid="v">{v}</output>
    </>
  );
}
const value = () => screen.getByTestId('v').textContent;
const hour = (h: string) => within(screen.getByRole('group', { name: '小时' })).getByRole('button', { name: h }) as HTMLButtonElement;
const minute = (m: string) => within(screen.getByRole('group', { name: '分钟' })).getByRole('button', { name: m }) as HTMLButtonElement;

describe('DateTimeField', () => {
  it('offers 10:16 as the earliest time after a minimum of 10:15:30 and turns a chosen 10:15 into 10:16', () => {
    const min = local(2024, 6, 1, 10, 15, 30);
    render(<Field min={min} initial="2024-06-01T11:15" />);
    expect(hour('09').disabled).toBe(true);
    expect(hour('10').disabled).toBe(false);
    fireEvent.click(hour('10'));
    // 10:15 lies before the minimum, so the change lands on 10:16.
    expect(value()).toBe('2024-06-01T10:16');
    expect(minute('15').disabled).toBe(true);
    expect(minute('16').disabled).toBe(false);
  });

  it('shows a Monday-first grid of 42 days with other months dimmed and days outside the bounds disabled', () => {
    render(<Field min={local(2024, 6, 10, 8)} max={local(2024, 6, 20, 12)} />);
    expect(screen.getByText('2024年6月')).toBeTruthy();
    const days = document.querySelectorAll('.dtf-day');
    expect(days).toHaveLength(42);
    // 1 June 2024 is a Saturday: the page starts on Monday 27 May.
    expect(days[0].getAttribute('aria-label')).toBe('2024年5月27日');
    expect(days[0].className).toContain('other');
    expect((screen.getByRole('button', { name: '2024年6月9日' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: '2024年6月10日' }) as HTMLButtonElement).disabled).toBe(false);
    expect((screen.getByRole('button', { name: '2024年6月21日' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('keeps the hour and minute when a day is chosen and moves the month only with the arrows', () => {
    render(<Field initial="2024-01-31T08:45" />);
    fireEvent.click(screen.getByRole('button', { name: '下个月' }));
    expect(screen.getByText('2024年2月')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '2024年2月29日' }));
    expect(value()).toBe('2024-02-29T08:45');
    expect(screen.getByText('2024年2月')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: '上个月' }));
    fireEvent.click(screen.getByRole('button', { name: '上个月' }));
    expect(screen.getByText('2023年12月')).toBeTruthy();
  });

  it('clamps a chosen day to the maximum', () => {
    render(<Field initial="2024-06-01T20:30" max={local(2024, 6, 2, 18, 0, 0)} />);
    fireEvent.click(screen.getByRole('button', { name: '2024年6月2日' }));
    expect(value()).toBe('2024-06-02T18:00');
  });
});

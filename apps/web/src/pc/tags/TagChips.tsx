// Tag chips in their colours, and the palette of swatches a new tag picks from.

import { DEFAULT_TAG_COLOR, inkOn, NameText, TAG_COLORS } from '@harbex/ui';

export function TagChip({ name, color, suffix, onClick, title }: { name: string; color?: string; suffix?: string; onClick?: () => void; title?: string }) {
  const background = color ?? DEFAULT_TAG_COLOR;
  return (
    <button type="button" className="tg-chip" style={{ background, color: inkOn(background) }} title={title} onClick={onClick}>
      <NameText name={name} />
      {suffix}
    </button>
  );
}

export function Palette({ value, onChange, disabled }: { value: string; onChange: (color: string) => void; disabled?: boolean }) {
  return (
    <div className="tg-palette" role="radiogroup" aria-label="标签颜色">
      {TAG_COLORS.map((color) => (
        <button
          key={color}
          type="button"
          role="radio"
          aria-checked={value === color}
          aria-label={color}
          className={`tg-swatch${value === color ? ' on' : ''}`}
          style={{ background: color }}
          disabled={disabled}
          onClick={() => onChange(color)}
        />
      ))}
    </div>
  );
}

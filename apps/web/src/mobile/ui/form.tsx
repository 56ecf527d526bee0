// Form controls of the phone's settings and dialogs.

import { useId, type InputHTMLAttributes } from 'react';
import './ui.css';

export interface SegOption<T extends string> {
  id: T;
  label: string;
}

export interface SegProps<T extends string> {
  value: T;
  options: readonly SegOption<T>[];
  onChange: (id: T) => void;
  /** The accessible name of the group. */
  label: string;
}

export function Seg<T extends string>({ value, options, onChange, label }: SegProps<T>) {
  return (
    <div className="m-seg" role="radiogroup" aria-label={label}>
      {options.map((option) => (
        <button
          key={option.id}
          type="button"
          role="radio"
          aria-checked={option.id === value}
          className={option.id === value ? 'm-seg-item on' : 'm-seg-item'}
          onClick={() => {
            if (option.id !== value) onChange(option.id);
          }}
        >
          {option.label}
        </button>
      ))}
    </div>
  );
}

export interface FieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'type'> {
  label: string;
  value: string;
  onChange: (value: string) => void;
  /** The input's type (text by default). */
  type?: string;
}

export function Field({ label, value, onChange, type = 'text', className, ...rest }: FieldProps) {
  const id = useId();
  return (
    <div className={className ? `m-field ${className}` : 'm-field'}>
      <label className="m-field-label" htmlFor={id}>
        {label}
      </label>
      <input {...rest} id={id} className="m-field-input" type={type} value={value} onChange={(event) => onChange(event.target.value)} />
    </div>
  );
}

export interface SwitchRowProps {
  label: string;
  on: boolean;
  onChange: (on: boolean) => void;
  /** A small second line under the label. */
  hint?: string;
  disabled?: boolean;
}

export function SwitchRow({ label, on, onChange, hint, disabled }: SwitchRowProps) {
  return (
    <button
      type="button"
      role="switch"
      aria-checked={on}
      aria-label={label}
      className="m-switch-row"
      disabled={disabled}
      onClick={() => onChange(!on)}
    >
      <span className="m-switch-text">
        <span className="m-switch-label">{label}</span>
        {hint && <span className="m-switch-hint">{hint}</span>}
      </span>
      <span className={on ? 'm-switch on' : 'm-switch'} aria-hidden="true">
        <span className="m-switch-knob" />
      </span>
    </button>
  );
}

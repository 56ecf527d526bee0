// The table both share lists draw: a head of column names and the caller's rows.

import type { ReactNode } from 'react';
import './shares.css';

export function SharesTable({ columns, children }: { columns: readonly string[]; children: ReactNode }) {
  return (
    <table className="shares-table">
      <thead>
        <tr>
          {columns.map((c) => (
            <th key={c}>{c}</th>
          ))}
        </tr>
      </thead>
      <tbody>{children}</tbody>
    </table>
  );
}

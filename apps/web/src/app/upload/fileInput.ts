// A temporary file input for the pickers of the browser hosts.

export interface ChooserOptions {
  multiple?: boolean;
  /** Pick a folder: every file inside it, each with its relative path. */
  directory?: boolean;
}

/** Resolves with the chosen files; an empty list when the user cancels (where the host says so). */
export function openFileChooser({ multiple = true, directory = false }: ChooserOptions = {}): Promise<File[]> {
  return new Promise((resolve) => {
    const input = document.createElement('input');
    input.type = 'file';
    input.multiple = multiple;
    if (directory) {
      input.setAttribute('webkitdirectory', '');
      input.setAttribute('directory', '');
    }
    input.style.display = 'none';
    const done = (files: File[]) => {
      input.remove();
      resolve(files);
    };
    input.addEventListener('change', () => done(Array.from(input.files ?? [])), { once: true });
    input.addEventListener('cancel', () => done([]), { once: true });
    document.body.appendChild(input);
    input.click();
  });
}

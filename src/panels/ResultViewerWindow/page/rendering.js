// Text rules of the result page that need no document: splitting a result file into its header
// and its answer, reading header fields, escaping, the request block and the page's own Markdown
// renderer. Kept free of the DOM so the same code can be checked outside a browser.

const metadataLabelPrefixes = ['created:', 'helper:', 'model:', 'source:', 'received:', 'time:', 'question:', 'context:'];

function trimText(text) {
  return String(text).trim();
}

function isMetadataLine(line) {
  const trimmed = trimText(line);
  if (!trimmed.startsWith('>')) {
    return false;
  }
  const rest = trimText(trimmed.slice(1)).toLowerCase();
  if (rest.indexOf('quillmot output') !== -1) {
    return true;
  }
  return metadataLabelPrefixes.some(function (prefix) { return rest.startsWith(prefix); });
}

// { content, metadata }: the header block ("" when there is none) and the answer.
function splitMarkdownSections(markdown) {
  const lines = String(markdown).replace(/\r\n/g, '\n').split('\n');
  let index = 0;
  while (index < lines.length && trimText(lines[index]) === '') {
    index += 1;
  }
  if (index >= lines.length || !isMetadataLine(lines[index])) {
    return { content: String(markdown), metadata: '' };
  }
  const start = index;
  while (index < lines.length && trimText(lines[index]).startsWith('>')) {
    index += 1;
  }
  const metadata = trimText(lines.slice(start, index).join('\n'));
  if (index < lines.length && trimText(lines[index]) === '') {
    index += 1;
  }
  const content = lines.slice(index).join('\n').replace(/^\n+/, '').replace(/\n+$/, '');
  return { content: content, metadata: metadata };
}

// The output store writes a backslash as two and a line break as a backslash and "n".
function decodeMetadataValue(value) {
  let result = '';
  for (let i = 0; i < value.length; i += 1) {
    const character = value[i];
    if (character === '\\' && i + 1 < value.length) {
      const next = value[i + 1];
      if (next === 'n') {
        result += '\n';
        i += 1;
        continue;
      }
      if (next === '\\') {
        result += '\\';
        i += 1;
        continue;
      }
    }
    result += character;
  }
  return result;
}

function metadataField(label, metadata) {
  const prefix = label.toLowerCase() + ':';
  const lines = String(metadata).split('\n');
  for (let i = 0; i < lines.length; i += 1) {
    const text = trimText(trimText(lines[i]).slice(1));
    if (text.toLowerCase().startsWith(prefix)) {
      const value = decodeMetadataValue(trimText(text.slice(prefix.length)));
      return value === '' ? '' : value;
    }
  }
  return '';
}

function escapeHTML(text) {
  return String(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;')
    .replace(/'/g, '&#39;');
}

function escapeAttribute(text) {
  return escapeHTML(text).replace(/`/g, '&#96;');
}

// User-perceived characters where the engine can tell them, else code points.
function characterCount(text) {
  if (typeof Intl === 'object' && Intl && typeof Intl.Segmenter === 'function') {
    let count = 0;
    const segments = new Intl.Segmenter(undefined, { granularity: 'grapheme' }).segment(text);
    for (const segment of segments) {
      count += segment ? 1 : 0;
    }
    return count;
  }
  return Array.from(text).length;
}

const questionLineLimit = 120;

// The request block above the answer: plain when the question is one short line, else a
// disclosure with the one-line form and the full question.
function questionHTML(question) {
  const trimmed = trimText(question || '');
  if (trimmed === '') {
    return '';
  }
  const oneLine = trimmed.replace(/\s+/g, ' ');
  if (trimmed.indexOf('\n') !== -1 || characterCount(oneLine) > questionLineLimit) {
    return '<details class="question"><summary><span class="question-line">' + escapeHTML(oneLine)
      + '</span><span class="question-more">Show more</span></summary><div class="question-full">'
      + escapeHTML(trimmed) + '</div></details>';
  }
  return '<div class="question plain">' + escapeHTML(trimmed) + '</div>';
}

// A reference as the map holds it. markdown-it percent-encodes what it passes on, so the
// decoded form is tried too.
function lookupLocalImage(imageMap, source) {
  if (!imageMap || !source) {
    return null;
  }
  if (Object.prototype.hasOwnProperty.call(imageMap, source)) {
    return imageMap[source];
  }
  try {
    const decoded = decodeURI(source);
    if (Object.prototype.hasOwnProperty.call(imageMap, decoded)) {
      return imageMap[decoded];
    }
  } catch (error) {
    return null;
  }
  return null;
}

function createMarkdownItRenderer(markdownitFactory, imageMap) {
  const renderer = markdownitFactory({ html: false, linkify: true, typographer: false, breaks: false });
  const defaultImage = renderer.renderer.rules.image;
  renderer.renderer.rules.image = function (tokens, index, options, env, self) {
    const token = tokens[index];
    const inlined = lookupLocalImage(imageMap, token.attrGet('src'));
    if (inlined) {
      token.attrSet('src', inlined);
    }
    return defaultImage(tokens, index, options, env, self);
  };
  return renderer;
}

function renderInlineMarkdown(text) {
  return escapeHTML(text)
    .replace(/`([^`]+)`/g, '<code>$1</code>')
    .replace(/\*\*([^*]+)\*\*/g, '<strong>$1</strong>')
    .replace(/\*([^*]+)\*/g, '<em>$1</em>')
    .replace(/\[([^\]]+)\]\((https?:\/\/[^\s)]+)\)/g, function (match, label, address) {
      return '<a href="' + escapeAttribute(address.replace(/&amp;/g, '&')) + '">' + label + '</a>';
    });
}

// The page's own small renderer, used when markdown-it is not available.
function renderFallbackMarkdown(markdown, imageMap) {
  const blocks = [];
  let paragraph = [];
  let listItems = [];
  let codeLines = null;
  let codeLanguage = '';

  function closeParagraph() {
    if (paragraph.length > 0) {
      blocks.push('<p>' + renderInlineMarkdown(paragraph.join(' ')) + '</p>');
      paragraph = [];
    }
  }
  function closeList() {
    if (listItems.length > 0) {
      blocks.push('<ul>' + listItems.map(function (item) {
        return '<li>' + renderInlineMarkdown(item) + '</li>';
      }).join('') + '</ul>');
      listItems = [];
    }
  }
  function closeCode() {
    const languageClass = codeLanguage ? ' class="language-' + escapeAttribute(codeLanguage) + '"' : '';
    blocks.push('<pre><code' + languageClass + '>' + codeLines.map(escapeHTML).join('\n') + '</code></pre>');
    codeLines = null;
    codeLanguage = '';
  }

  const lines = String(markdown).replace(/\r\n/g, '\n').split('\n');
  for (let i = 0; i < lines.length; i += 1) {
    const line = lines[i];
    const fence = line.match(/^```\s*([^`]*)$/);
    if (fence) {
      if (codeLines === null) {
        closeParagraph();
        closeList();
        codeLines = [];
        codeLanguage = trimText(fence[1]);
      } else {
        closeCode();
      }
      continue;
    }
    if (codeLines !== null) {
      codeLines.push(line);
      continue;
    }
    if (trimText(line) === '') {
      closeParagraph();
      closeList();
      continue;
    }
    const image = line.match(/^!\[([^\]]*)\]\(([^\s)]+)\)$/);
    if (image) {
      closeParagraph();
      closeList();
      const source = lookupLocalImage(imageMap, image[2]) || image[2];
      blocks.push('<p><img src="' + escapeAttribute(source) + '" alt="' + escapeAttribute(image[1]) + '"></p>');
      continue;
    }
    const heading = line.match(/^(#{1,3})\s+(.+)$/);
    if (heading) {
      closeParagraph();
      closeList();
      const level = heading[1].length;
      blocks.push('<h' + level + '>' + renderInlineMarkdown(heading[2]) + '</h' + level + '>');
      continue;
    }
    const item = line.match(/^[-*+]\s+(.+)$/);
    if (item) {
      closeParagraph();
      listItems.push(item[1]);
      continue;
    }
    const quote = line.match(/^>\s?(.+)$/);
    if (quote) {
      closeParagraph();
      closeList();
      blocks.push('<blockquote>' + renderInlineMarkdown(quote[1]) + '</blockquote>');
      continue;
    }
    // A plain line right after list items starts a paragraph below the list.
    closeList();
    paragraph.push(trimText(line));
  }
  closeParagraph();
  closeList();
  if (codeLines !== null) {
    closeCode();
  }
  return blocks.join('\n');
}

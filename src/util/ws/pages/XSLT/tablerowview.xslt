<?xml version="1.0"?>
<!-- The view page of one row. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="html" encoding="UTF-8"/>
  <xsl:variable name="t" select="/Database/Entries/*[1]"/>
  <xsl:template match="/">
    <html><head><title><xsl:value-of select="$t/@name"/></title></head>
    <body>
      <h2 id="title"><xsl:value-of select="$t/@name"/></h2>
      <table id="row">
        <xsl:for-each select="$t/Body/Entry[1]/Field">
          <tr><td><xsl:value-of select="@name"/></td><td class="{@name}"><xsl:value-of select="."/></td></tr>
        </xsl:for-each>
      </table>
    </body></html>
  </xsl:template>
</xsl:stylesheet>
